// The configuration file RunDir + "config" and the scrambling of the stored password and cookie.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_file.h"

namespace qitong::core {

// The configuration file: RunDir() + "config" (code-936 path). RunDir is set once at start-up
// before any other thread exists, so every routine here may be called from any thread.
std::string ConfigFile();

// Puts the configuration file at `path` (code page 936) instead of RunDir + "config" for the rest
// of the process (the command-line client's --config); empty text goes back to RunDir + "config".
// Call at start-up, before any other thread exists.
void SetConfigFileOverride(std::string_view path);

// Makes the folder of the configuration file when it is the default one (the folder of an
// overriding file is the caller's). For the files kept beside the configuration.
void EnsureConfigFileFolder();

// Profile semantics of platform/profile_file.h on ConfigFile(): a missing file, section or key
// gives `def`; every read sees the file as it is (the file is parsed again only when it changed
// on disk); every write goes to the file at once, atomically, owner-only. Texts are code page 936.
std::string ReadConfigValue(std::string_view section, std::string_view key,
                            std::string_view def = "");

// Stores the value (an empty value keeps the key with an empty value). False when nothing could
// be written (callers may go on with their values in memory).
bool WriteConfigValue(std::string_view section, std::string_view key, std::string_view value);

// Removes the key. False when the file could not be rewritten.
bool DeleteConfigValue(std::string_view section, std::string_view key);

// Several keys stored or removed in one rewrite of the file (what one action of the user changes
// goes to the disk as one write). False, with nothing written, when the file could not be
// rewritten or a change breaks the line format.
using ConfigChange = platform::ProfileChange;
bool WriteConfigValues(const std::vector<ConfigChange>& changes);

// The one-byte mask and the one-character key text of the scrambling, the same at every call.
// Scrambling only keeps the stored password and cookie from being read at a glance; what protects
// them is the file's owner-only mode.
inline constexpr unsigned char kScrambleMask = 0x5A;
inline constexpr std::string_view kScrambleKeyText = "Q";

// Each byte of `plain` XOR the mask as two upper-case hexadecimal digits, then the 9-character
// tag: characters 3 to 11 of Md5Hex(keyText), in upper case. Empty `plain` gives the tag alone.
std::string ScrambleText(std::string_view plain, std::string_view keyText = kScrambleKeyText);

// The plain text of a scrambled value, or empty text when `stored` does not end in the tag of
// `keyText` (compared exactly; a text shorter than 9 characters is compared as a whole). The
// body is read in pairs of hexadecimal digits (either case; a last single character is a pair of
// its own; other characters are not rejected and give what the digit rule yields); the result
// ends at its first zero byte.
std::string UnscrambleText(std::string_view stored, std::string_view keyText = kScrambleKeyText);

}  // namespace qitong::core

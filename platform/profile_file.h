// Profile (INI) file access with the semantics of the Windows profile functions, written
// atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qitong::platform {

// The file is a code-page-936 text of "[section]" lines and "key=value" lines. Section and key
// names match ignoring ASCII case; spaces and tabs around names and values are trimmed on read.
// Every read sees the file as it is on disk now, but the file is read and parsed only when it
// changed: the process keeps the last content it read or wrote, with the file's identity (inode,
// size, modification time; see FileIdentity in atomic_file.h), and a read that finds the same
// identity answers from that copy without opening the file. Every write goes to the file at once.
// All routines are thread-safe, and writers in several processes do not lose each other's
// changes: each read-modify-write runs under a process-wide lock and the cross-process
// FileWriteLock of the file, and changes only its own keys of the content it finds there. Reads
// take no file lock (every write is an atomic rename).
// `file` is a path in code page 936 (see file_system.h).

// The value of `key` in `section`, or `def` when the file, the section or the key is missing.
// The whole value comes back (no length limit); it ends at its first zero byte, if any.
std::string ReadProfileString(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view def = "");

// Stores "key=value" in `section`, creating file and section when needed; `value` std::nullopt
// deletes the key instead (a missing key or file is then left alone). An empty value keeps the
// key with an empty value. Every other line of the file is kept byte for byte.
// The new content goes to a temporary file in the same directory, is flushed to disk, renamed
// over the old file, and the directory is flushed: the file is never seen half written. The file
// is owner-only (mode 0600). Temporary files of writers killed before their rename
// ("<file>.tmp-XXXXXX": six letters or digits, a regular file of the user with mode 0600 and one
// link) are removed by the first write of a process to that file, which holds the lock that
// every writer holds while its own temporary file exists.
// Returns false when nothing was written: the directory is missing or not writable, the disk is
// full, or a name or value would break the line format (a CR, LF or zero byte anywhere, a key
// that is empty or holds "=", a section that is empty or holds "]").
// A write that would leave the content as it is writes nothing and returns true.
bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value);

// One key to store (`value`) or delete (nullopt).
struct ProfileChange {
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

// Applies every change in order as WriteProfileString would, in one read-modify-write and one
// rewrite of the file: the changes reach the disk together or not at all. False, with nothing
// written, when any change breaks the line format or the file could not be written.
bool WriteProfileStrings(std::string_view file, const std::vector<ProfileChange>& changes);

}  // namespace qitong::platform

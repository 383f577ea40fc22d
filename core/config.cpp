// The configuration file on the profile layer, and ScrambleText / UnscrambleText.
#include "core/config.h"

#include "core/places.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "platform/profile_file.h"

namespace qitong::core {
namespace {

// The tag sits at the end of a stored value, so ScrambleText and UnscrambleText must agree on this
// length; with another one, values already in the configuration file would no longer be accepted.
constexpr std::size_t kTagLength = 9;

// Characters 3 to 11 of the MD5 digest of the key text, in upper case.
std::string ScrambleTag(std::string_view keyText) {
  std::string tag = Md5Hex(keyText).substr(2, kTagLength);
  // Folds ASCII letters only, independent of the locale. UnscrambleText compares the tag exactly,
  // so the case must be the same on every run.
  for (char& c : tag) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return tag;
}

// '0' (48) gives 0, 'A' (65) and 'a' (97) both give 10. Other characters fall through the same
// arithmetic: 'G' gives 16, a space gives -16.
int DigitValue(unsigned char code) {
  if (code < 65) return code - 48;
  if (code <= 96) return code - 55;
  return code - 87;
}

// An empty path means that no override is set.
std::string& ConfigFileOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string ConfigFile() {
  const std::string& path = ConfigFileOverride();
  return path.empty() ? RunDir() + "config" : path;
}

void SetConfigFileOverride(std::string_view path) { ConfigFileOverride() = std::string(path); }

void EnsureConfigFileFolder() {
  if (ConfigFileOverride().empty()) EnsureConfigFolder();
}

std::string ReadConfigValue(std::string_view section, std::string_view key, std::string_view def) {
  return platform::ReadProfileString(ConfigFile(), section, key, def);
}

bool WriteConfigValue(std::string_view section, std::string_view key, std::string_view value) {
  if (ConfigFileOverride().empty()) EnsureConfigFolder();
  return platform::WriteProfileString(ConfigFile(), section, key, value);
}

bool DeleteConfigValue(std::string_view section, std::string_view key) {
  // An absent value removes the key, whereas an empty text would keep it.
  return platform::WriteProfileString(ConfigFile(), section, key, std::nullopt);
}

bool WriteConfigValues(const std::vector<ConfigChange>& changes) {
  if (ConfigFileOverride().empty()) EnsureConfigFolder();
  return platform::WriteProfileStrings(ConfigFile(), changes);
}

std::string ScrambleText(std::string_view plain, std::string_view keyText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(plain.size() * 2 + kTagLength);
  for (char c : plain) {
    // Working on unsigned bytes keeps both digit indexes within 0 to 15. 'a' (0x61) XOR 0x5A is
    // 0x3B, written as "3B".
    auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ kScrambleMask);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out + ScrambleTag(keyText);
}

std::string UnscrambleText(std::string_view stored, std::string_view keyText) {
  const std::string tag = ScrambleTag(keyText);
  // The length test must come before the substr, because size() - kTagLength would wrap around for
  // a shorter text.
  if (tag.size() != kTagLength || stored.size() < kTagLength ||
      stored.substr(stored.size() - kTagLength) != tag) {
    return {};
  }
  const std::string_view body = stored.substr(0, stored.size() - kTagLength);
  std::string plain;
  plain.reserve(body.size() / 2 + 1);
  for (std::size_t i = 0; i < body.size(); i += 2) {
    int value = DigitValue(static_cast<unsigned char>(body[i]));
    if (i + 1 < body.size())
      value = value * 16 + DigitValue(static_cast<unsigned char>(body[i + 1]));
    // Brings the pair into 0 to 255 even when odd characters made it negative or too large: two
    // spaces give -272, whose remainder -16 becomes 240.
    const auto byte = static_cast<unsigned char>(((value % 256) + 256) % 256);
    const auto clear = static_cast<char>(byte ^ kScrambleMask);
    if (clear == '\0') break;  // the text ends at its first zero byte
    plain += clear;
  }
  return plain;
}

}  // namespace qitong::core

// Fuzz target for the profile-file reader and writer on a configuration file of any content,
// and for the unscrambling of the values stored in it.
//
// Input: option byte (bit 0: delete the key instead of writing it), then fields: file content
// \0 section \0 key \0 value. The content is written to a scratch file, then read and changed
// through the profile routines. Properties checked:
// - a value that WriteProfileString stored reads back (trimmed) under its section and key;
// - reads of every other key of the file give what they gave before the write;
// - a deleted key reads as missing once every copy of it was deleted;
// - the file stays owner-only and no temporary file is left beside it;
// - UnscrambleText(ScrambleText(value)) gives the value back.
#include <sys/stat.h>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/profile_file.h"

namespace {

using qitong::fuzz::FieldInput;
namespace platform = qitong::platform;
namespace core = qitong::core;

constexpr std::string_view kDefault = "\x01missing";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Equal ignoring the case of every ASCII letter: true whenever the profile routines call two
// names equal (they fold fewer letters), so pairs it calls equal are safe to leave out.
bool MaybeSameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Section and key names that the content itself uses (the first few), to read before and after.
std::vector<std::pair<std::string, std::string>> NamesIn(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  std::size_t pos = 0;
  while (pos < content.size() && names.size() < 8) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = Trim(content.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      section = std::string(line.substr(1, line.find(']') - 1));
    } else if (std::size_t equals = line.find('='); equals != std::string_view::npos) {
      names.emplace_back(section, std::string(line.substr(0, equals)));
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const std::string_view content = input.Field(0);
  const std::string_view section = input.Field(1);
  const std::string_view key = input.Field(2);
  const std::string_view value = input.Field(3);
  const bool remove = input.Bit(0);

  const std::string& dir = qitong::fuzz::ScratchDir();
  const std::string file = dir + "config";
  qitong::fuzz::WriteScratchFile(file, content);

  const auto others = NamesIn(content);
  std::vector<std::string> before;
  for (const auto& [s, k] : others)
    before.push_back(platform::ReadProfileString(file, s, k, kDefault));
  const std::string old = platform::ReadProfileString(file, section, key, kDefault);
  QITONG_FUZZ_CHECK(old.find('\0') == std::string::npos, content);

  std::optional<std::string_view> stored;
  if (!remove) stored = value;
  const bool written = platform::WriteProfileString(file, section, key, stored);
  // The file and the lock file of its writers, never a temporary file left behind.
  const int lockFile = ::access((file + ".lock").c_str(), F_OK) == 0 ? 1 : 0;
  QITONG_FUZZ_CHECK(qitong::fuzz::CountEntries(dir) - lockFile == 1, content);
  if (!written) {
    QITONG_FUZZ_CHECK(qitong::fuzz::ReadScratchFile(file) == content, content);
  } else {
    struct stat info {};
    QITONG_FUZZ_CHECK(::stat(file.c_str(), &info) == 0, content);
    if (qitong::fuzz::ReadScratchFile(file) != content) {
      QITONG_FUZZ_CHECK((info.st_mode & 0777) == 0600, content);
    }
    const std::string now = platform::ReadProfileString(file, section, key, kDefault);
    if (stored) {
      QITONG_FUZZ_CHECK(now == Trim(value), content);
    } else {
      // Each delete removes one copy; a file of n lines holds at most n copies.
      std::string left = now;
      for (std::size_t i = 0; left != kDefault && i <= content.size(); ++i) {
        QITONG_FUZZ_CHECK(platform::WriteProfileString(file, section, key, std::nullopt), content);
        left = platform::ReadProfileString(file, section, key, kDefault);
      }
      QITONG_FUZZ_CHECK(left == kDefault, content);
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
      const auto& [s, k] = others[i];
      if (MaybeSameName(s, section) && MaybeSameName(k, key)) continue;
      QITONG_FUZZ_CHECK(platform::ReadProfileString(file, s, k, kDefault) == before[i], content);
    }
  }

  const std::string scrambled = core::ScrambleText(value);
  QITONG_FUZZ_CHECK(core::UnscrambleText(scrambled) == value, value);
  (void)core::UnscrambleText(content);
  return 0;
}

// Profile (INI) file: reads from a copy kept while the file is unchanged, line-preserving atomic
// rewrites.
#include "platform/profile_file.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace qitong::platform {
namespace {

// One lock for every profile file of the process: it guards the cache below, and a write
// rereads the file, so two writers must not interleave or one would lose the other's change.
std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Equal ignoring the case of ASCII letters that are one-byte characters (two-byte characters of
// code page 936 compare exactly, so a trail byte is never folded).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80) {
      if (x != y || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// One line of the file: `text` without its line ending, `full` with it.
struct Line {
  std::string_view text;
  std::string_view full;
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t newline = content.find('\n', pos);
    std::size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
    std::string_view full = content.substr(pos, end - pos);
    std::string_view text = full;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back({text, full});
    pos = end;
  }
  return lines;
}

// The section name of a "[name]" line, or false when the line is no section header.
bool SectionOf(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  std::size_t close = line.find(']');
  name = Trim(line.substr(0, close));
  return true;
}

// Key and value of a "key=value" line, or false when the line has no "=".
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return true;
}

// Ends the last line of `text` before a line is added after it. A last line that ends in a lone
// CR (a file cut between CR and LF) gets only its LF: a whole CR LF after it would leave that CR
// inside the line, where it would become part of the value.
void EndLine(std::string& text, std::string_view eol) {
  if (text.empty() || text.back() == '\n') return;
  if (text.back() == '\r') {
    text.push_back('\n');
  } else {
    text.append(eol);
  }
}

bool BreaksLine(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The file as last read or written by this process, parsed: every key line of a section, in
// file order, as views into `content`.
struct ParsedFile {
  struct Entry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
  };
  FileIdentity identity;
  std::int64_t readAtNs = 0;
  std::string content;
  std::vector<Entry> entries;
};

void Parse(ParsedFile& file) {
  file.entries.clear();
  bool inSection = false;
  std::string_view section;
  for (const Line& line : SplitLines(file.content)) {
    std::string_view name, value;
    if (SectionOf(line.text, name)) {
      inSection = true;
      section = name;
    } else if (inSection && KeyOf(line.text, name, value)) {
      file.entries.push_back({section, name, value});
    }
  }
}

// The cache of parsed files, by native path (under ProfileMutex). Entries are replaced whole,
// never changed, so a reader may keep one while the map moves on.
std::map<std::string, std::shared_ptr<const ParsedFile>>& Cache() {
  static std::map<std::string, std::shared_ptr<const ParsedFile>> cache;
  return cache;
}

// The file as it is on disk now, from the cache when its identity says it is unchanged, else
// read and parsed anew. Null when the file is missing (`failed` false) or cannot be read
// (`failed` true). Under ProfileMutex.
std::shared_ptr<const ParsedFile> CurrentFile(const std::string& nativePath, bool& failed) {
  failed = false;
  auto& cache = Cache();
  const std::optional<FileIdentity> now = IdentityOf(nativePath);
  if (!now) {
    cache.erase(nativePath);
    failed = errno != ENOENT;
    return nullptr;
  }
  auto found = cache.find(nativePath);
  if (found != cache.end() && !ChangedSince(found->second->identity, found->second->readAtNs, now)) {
    return found->second;
  }
  auto parsed = std::make_shared<ParsedFile>();
  parsed->readAtNs = RealTimeNs();
  switch (ReadWholeFile(nativePath, parsed->content, &parsed->identity)) {
    case ReadResult::kMissing:
      cache.erase(nativePath);
      return nullptr;
    case ReadResult::kFailed:
      cache.erase(nativePath);
      failed = true;
      return nullptr;
    case ReadResult::kRead:
      break;
  }
  Parse(*parsed);
  cache[nativePath] = parsed;
  return parsed;
}

bool ValidChange(std::string_view section, std::string_view key, const std::string* value) {
  return !section.empty() && !key.empty() && !BreaksLine(section) && !BreaksLine(key) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         key.front() != '[' && !(value && BreaksLine(*value));
}

// `content` with the key stored (or deleted when `value` is null); every other line is kept
// byte for byte.
std::string Edited(const std::string& content, std::string_view section, std::string_view key,
                   const std::string* value) {
  const std::vector<Line> lines = SplitLines(content);
  // Keep the file's own line ending for the lines written here.
  const std::string_view eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  // The first matching key line, and the last non-blank line of the first matching section
  // (a new key goes after it).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t keyLine = kNone;
  std::size_t firstSection = kNone;
  std::size_t insertAfter = kNone;
  bool inSection = false, inFirstSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view name, oldValue;
    if (SectionOf(lines[i].text, name)) {
      inSection = SameName(name, section);
      inFirstSection = inSection && firstSection == kNone;
      if (inFirstSection) firstSection = insertAfter = i;
      continue;
    }
    if (!inSection) continue;
    if (KeyOf(lines[i].text, name, oldValue) && SameName(name, key)) {
      keyLine = i;
      break;
    }
    if (inFirstSection && !Trim(lines[i].text).empty()) insertAfter = i;
  }

  auto offsetOf = [&](std::size_t i) {
    return static_cast<std::size_t>(lines[i].full.data() - content.data());
  };
  std::string keyLineText;
  if (value) {
    keyLineText.append(key).append("=").append(*value);
  }
  std::string updated;
  if (keyLine != kNone) {
    const Line& line = lines[keyLine];
    const std::size_t begin = offsetOf(keyLine);
    updated.reserve(content.size() + keyLineText.size());
    updated.append(content, 0, begin);
    if (value) {
      updated.append(keyLineText);
      updated.append(line.full.substr(line.text.size()));  // the line's own ending, if any
    }
    updated.append(content, begin + line.full.size());
  } else if (!value) {
    return content;  // nothing to delete
  } else if (firstSection != kNone) {
    const Line& line = lines[insertAfter];
    const std::size_t end = offsetOf(insertAfter) + line.full.size();
    updated.append(content, 0, end);
    EndLine(updated, eol);
    updated.append(keyLineText).append(eol);
    updated.append(content, end);
  } else {
    updated = content;
    if (!updated.empty()) EndLine(updated, eol);
    updated.append("[").append(section).append("]").append(eol);
    updated.append(keyLineText).append(eol);
  }
  return updated;
}

}  // namespace

std::string ReadProfileString(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view def) {
  section = Trim(section);
  key = Trim(key);
  const std::string nativePath = ToNativePath(file);
  std::shared_ptr<const ParsedFile> parsed;
  {
    std::lock_guard<std::mutex> lock(ProfileMutex());
    bool failed = false;
    parsed = CurrentFile(nativePath, failed);
  }
  if (!parsed) return std::string(def);
  for (const ParsedFile::Entry& entry : parsed->entries) {
    if (SameName(entry.section, section) && SameName(entry.key, key)) {
      std::string result(entry.value);
      if (auto zero = result.find('\0'); zero != std::string::npos) result.resize(zero);
      return result;
    }
  }
  return std::string(def);
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value) {
  ProfileChange change{std::string(section), std::string(key),
                       value ? std::optional<std::string>(std::string(*value)) : std::nullopt};
  return WriteProfileStrings(file, {change});
}

bool WriteProfileStrings(std::string_view file, const std::vector<ProfileChange>& changes) {
  bool onlyDeletions = true;
  for (const ProfileChange& change : changes) {
    if (!ValidChange(Trim(change.section), Trim(change.key),
                     change.value ? &*change.value : nullptr)) {
      return false;
    }
    onlyDeletions = onlyDeletions && !change.value;
  }
  const std::string nativePath = ToNativePath(file);
  if (nativePath.empty()) return false;

  // Deleting from a missing file changes nothing, and makes no lock file either.
  if (onlyDeletions && ::access(nativePath.c_str(), F_OK) != 0 && errno == ENOENT) return true;

  std::unique_lock<std::mutex> lock(ProfileMutex());
  // A write that stores what the file already holds changes nothing: it is done without the
  // cross-process lock (whose first taking also looks through the folder for leftovers). Another
  // writer's change after this look is simply ordered after this write.
  {
    bool failed = false;
    const std::shared_ptr<const ParsedFile> current = CurrentFile(nativePath, failed);
    if (current) {
      std::string updated = current->content;
      for (const ProfileChange& change : changes) {
        updated = Edited(updated, Trim(change.section), Trim(change.key),
                         change.value ? &*change.value : nullptr);
      }
      if (updated == current->content) return true;
    }
  }
  const FileWriteLock fileLock(nativePath);
  // Under the lock no cooperating writer changes the file: the cached copy is used when the
  // file's identity says it is still the one on disk, else the file is read again.
  bool failed = false;
  const std::shared_ptr<const ParsedFile> current = CurrentFile(nativePath, failed);
  // A missing file is empty; one that cannot be read must not be replaced by a file without it.
  if (failed) return false;
  const std::string empty;
  const std::string& before = current ? current->content : empty;
  std::string updated = before;
  for (const ProfileChange& change : changes) {
    updated = Edited(updated, Trim(change.section), Trim(change.key),
                     change.value ? &*change.value : nullptr);
  }
  // A write that changes nothing leaves the file (and its neighbours' copies) as they are.
  if (current && updated == before) return true;
  if (!current && onlyDeletions) return true;

  auto written = std::make_shared<ParsedFile>();
  if (!ReplaceFileAtomically(nativePath, updated, &written->identity)) return false;
  written->readAtNs = RealTimeNs();
  written->content = std::move(updated);
  Parse(*written);
  Cache()[nativePath] = written;
  return true;
}

}  // namespace qitong::platform

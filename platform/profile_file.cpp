// Profile (INI) file: line-preserving reads and atomic rewrites (temporary file, fsync, rename).
#include "platform/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include "platform/file_system.h"

namespace qitong::platform {
namespace {

// One lock for every profile file of the process: a write rereads the file, so two writers must
// not interleave or one would lose the other's change.
std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

// The same for writers in other processes (the window program and the command line, or two
// command-line runs on one configuration): an exclusive flock on "<file>.lock" beside the file,
// held from the reading of the file to the rename of its new content. The file itself cannot
// carry the lock, as every write replaces it by another one. The lock belongs to the open file,
// so it ends when the holder closes it or dies; the lock file stays and is never removed (a
// removal could let two writers lock two different files). When the lock file cannot be opened
// the write goes on under the process's own lock only: in a directory where it cannot be made,
// the write itself fails.
class CrossProcessLock {
 public:
  explicit CrossProcessLock(const std::string& nativePath) {
    fd_ = ::open((nativePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) return;
    int result = 0;
    while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~CrossProcessLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // True when the lock file was opened and locked: no other cooperating writer is under way.
  bool Held() const { return fd_ >= 0; }
  CrossProcessLock(const CrossProcessLock&) = delete;
  CrossProcessLock& operator=(const CrossProcessLock&) = delete;

 private:
  int fd_ = -1;
};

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

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWhole(const std::string& nativePath, std::string& content) {
  content.clear();
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  char buffer[65536];
  ReadResult result = ReadResult::kRead;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) result = ReadResult::kFailed;
    if (got <= 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return result;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The temporary file of a write is "<file>" + kTemporaryMark + six letters or digits (mkstemp's
// part): a name that no user gives a file of their own, such as a backup "<file>.backup".
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomLength = 6;

// Removes the temporary files that writers of this file left when they were killed between
// mkstemp and rename: "<name>.tmp-XXXXXX" (six letters or digits, as mkstemp makes them), a
// regular file of our own with mode 0600 and one link. Called under the cross-process lock, when
// no cooperating writer has a temporary file of its own in flight, so every match is a leftover.
// A link, another user's file or a file with other permissions is never touched.
void RemoveLeftoverTemporaries(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : nativePath.substr(0, slash);
  const std::string prefix =
      (slash == std::string::npos ? nativePath : nativePath.substr(slash + 1)) +
      std::string(kTemporaryMark);
  DIR* dir = ::opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix) {
      continue;
    }
    bool randomPart = true;
    for (const char c : name.substr(prefix.size())) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      randomPart = randomPart && alnum;
    }
    if (!randomPart) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != self || (info.st_mode & 07777) != 0600 ||
        info.st_nlink != 1) {
      continue;
    }
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The files whose leftovers this process has looked for (under ProfileMutex). A writer is killed
// with its process, so the leftovers of earlier runs are all there at the first write of this
// one: one look per file and process is enough.
std::set<std::string>& CheckedForLeftovers() {
  static std::set<std::string> files;
  return files;
}

// Replaces the file by `content` so that a reader, or the disk after a power failure, sees either
// the old or the new file, never a mixture or an empty one.
bool ReplaceAtomically(const std::string& nativePath, std::string_view content) {
  std::size_t slash = nativePath.rfind('/');
  std::string directory = slash == std::string::npos ? "." : nativePath.substr(0, slash + 1);
  std::string temporary = nativePath + std::string(kTemporaryMark) + "XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), nativePath.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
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

}  // namespace

std::string ReadProfileString(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view def) {
  section = Trim(section);
  key = Trim(key);
  std::string content;
  {
    std::lock_guard<std::mutex> lock(ProfileMutex());
    if (ReadWhole(ToNativePath(file), content) != ReadResult::kRead) return std::string(def);
  }
  bool inSection = false;
  for (const Line& line : SplitLines(content)) {
    std::string_view name, value;
    if (SectionOf(line.text, name)) {
      inSection = SameName(name, section);
    } else if (inSection && KeyOf(line.text, name, value) && SameName(name, key)) {
      std::string result(value);
      if (auto zero = result.find('\0'); zero != std::string::npos) result.resize(zero);
      return result;
    }
  }
  return std::string(def);
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty() || BreaksLine(section) || BreaksLine(key) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
      key.front() == '[' || (value && BreaksLine(*value))) {
    return false;
  }
  const std::string nativePath = ToNativePath(file);
  if (nativePath.empty()) return false;

  // Deleting from a missing file changes nothing, and makes no lock file either.
  if (!value && ::access(nativePath.c_str(), F_OK) != 0 && errno == ENOENT) return true;

  std::lock_guard<std::mutex> lock(ProfileMutex());
  const CrossProcessLock fileLock(nativePath);
  std::string content;
  // A missing file is empty; one that cannot be read must not be replaced by a file without it.
  if (ReadWhole(nativePath, content) == ReadResult::kFailed) return false;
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
    updated.append(content, 0, begin);
    if (value) {
      updated.append(keyLineText);
      updated.append(line.full.substr(line.text.size()));  // the line's own ending, if any
    }
    updated.append(content, begin + line.full.size());
  } else if (!value) {
    return true;  // nothing to delete; the file stays untouched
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
  // A writer killed mid-save left its temporary file; the lock says none is under way now.
  if (fileLock.Held() && CheckedForLeftovers().insert(nativePath).second) {
    RemoveLeftoverTemporaries(nativePath);
  }
  return ReplaceAtomically(nativePath, updated);
}

}  // namespace qitong::platform

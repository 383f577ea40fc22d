// Whole-file reads with identity, atomic replacement (temporary file, fsync, rename) and the
// cross-process writer lock.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace qitong::platform {
namespace {

FileIdentity IdentityOfStat(const struct stat& info) {
  FileIdentity identity;
  identity.Device = static_cast<std::uint64_t>(info.st_dev);
  identity.Inode = static_cast<std::uint64_t>(info.st_ino);
  identity.Size = static_cast<std::int64_t>(info.st_size);
  identity.ModifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

// File times advance in ticks of the kernel's coarse clock (up to 10 ms); a copy read less than
// this after the file's modification time might miss an edit in place made in the same tick.
constexpr std::int64_t kTimeTickNs = 50'000'000;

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
// mkstemp and rename. Called under the cross-process lock, when no cooperating writer has a
// temporary file of its own in flight, so every match is a leftover. A link, another user's file
// or a file with other permissions is never touched.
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

// The files whose leftovers this process has looked for. A writer is killed with its process, so
// the leftovers of earlier runs are all there at the first write of this one: one look per file
// and process is enough.
bool FirstLockOf(const std::string& nativePath) {
  static std::mutex mutex;
  static std::set<std::string> files;
  std::lock_guard<std::mutex> lock(mutex);
  return files.insert(nativePath).second;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& nativePath) {
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) != 0) return std::nullopt;
  return IdentityOfStat(info);
}

bool ChangedSince(const FileIdentity& known, std::int64_t readAtNs,
                  const std::optional<FileIdentity>& now) {
  if (!now || !(*now == known)) return true;
  return readAtNs - known.ModifiedNs < kTimeTickNs;
}

std::int64_t RealTimeNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ReadResult ReadWholeFile(const std::string& nativePath, std::string& content,
                         FileIdentity* identity) {
  content.clear();
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (identity != nullptr) *identity = IdentityOfStat(info);
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      content.reserve(static_cast<std::size_t>(info.st_size));
    }
  }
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

bool ReplaceFileAtomically(const std::string& nativePath, std::string_view content,
                           FileIdentity* written) {
  std::size_t slash = nativePath.rfind('/');
  std::string directory = slash == std::string::npos ? "." : nativePath.substr(0, slash + 1);
  std::string temporary = nativePath + std::string(kTemporaryMark) + "XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  // Taken before the rename, which keeps inode, size and modification time.
  struct stat info {};
  if (ok && written != nullptr) ok = ::fstat(fd, &info) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), nativePath.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (written != nullptr) *written = IdentityOfStat(info);
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

FileWriteLock::FileWriteLock(const std::string& nativePath) {
  fd_ = ::open((nativePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
               S_IRUSR | S_IWUSR);
  if (fd_ < 0) return;
  int result = 0;
  while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // A writer killed mid-save left its temporary file; the lock says none is under way now.
  if (FirstLockOf(nativePath)) RemoveLeftoverTemporaries(nativePath);
}

FileWriteLock::~FileWriteLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qitong::platform

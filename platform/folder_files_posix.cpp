// Files in an open folder over the *at calls, flock, fallocate and pwrite.
#include "platform/folder_files.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace qitong::platform {
namespace {

// Works on files named inside an open folder, or by whole path with kNoFolder, and on descriptors
// the caller already holds. Calls that take a name pass the folder through AtFolder to an *at
// system call, so names are looked up in the folder that was opened even if it has been renamed
// since. Both fact queries share FillFacts. No state is kept here besides the descriptors, and a
// failure leaves the errno of the system call, which ReserveFile saves across its cleanup.
int AtFolder(int folder) { return folder == kNoFolder ? AT_FDCWD : folder; }

void FillFacts(const struct stat& info, FileFacts& facts) {
  facts.Regular = S_ISREG(info.st_mode);
  facts.Link = S_ISLNK(info.st_mode);
  facts.OwnedBySelf = info.st_uid == ::geteuid();
  // The mask covers the group and other bits: mode 0600 leaves 0 and is private, 0644 leaves 044
  // and is not.
  facts.Private = (info.st_mode & 077) == 0;
  facts.Links = static_cast<std::uint64_t>(info.st_nlink);
  facts.Device = static_cast<std::uint64_t>(info.st_dev);
  facts.Inode = static_cast<std::uint64_t>(info.st_ino);
  facts.Size = static_cast<std::int64_t>(info.st_size);
  // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
  // 4096 bytes. A file with holes can take less than its Size.
  facts.Allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
}

}  // namespace

int OpenFolder(const std::string& nativePath) {
  // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder. A link that leads to a
  // folder is followed here.
  return ::open(nativePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenIn(int folder, const std::string& name, OpenMode mode) {
  const int at = AtFolder(folder);
  switch (mode) {
    case OpenMode::kRead:
      // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. O_NOFOLLOW guards the
      // last part of the name only; links in earlier parts are still followed.
      return ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    case OpenMode::kReadWrite:
      return ::openat(at, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    case OpenMode::kCreateNew:
      // O_CREAT with O_EXCL tests for the name and makes the file in one step. The umask may take
      // further bits away from the mode.
      return ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    case OpenMode::kCreateNewPrivate:
      return ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
  }
  errno = EINVAL;
  return -1;
}

bool FactsOf(int fd, FileFacts& facts) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  FillFacts(info, facts);
  return true;
}

bool FactsIn(int folder, const std::string& name, FileFacts& facts) {
  struct stat info {};
  if (::fstatat(AtFolder(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FillFacts(info, facts);
  return true;
}

bool RemoveIn(int folder, const std::string& name) {
  return ::unlinkat(AtFolder(folder), name.c_str(), 0) == 0;
}

bool RenameIn(int folder, const std::string& from, const std::string& to) {
  const int at = AtFolder(folder);
  return ::renameat(at, from.c_str(), at, to.c_str()) == 0;
}

bool RenameNoReplaceIn(int folder, const std::string& from, const std::string& to) {
  const int at = AtFolder(folder);
  if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors lead to the fallback. Others, such as EEXIST, are the real answer and
  // are left for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a hard link is as exclusive, then the old name goes.
  if (::linkat(at, from.c_str(), at, to.c_str(), 0) != 0) return false;
  ::unlinkat(at, from.c_str(), 0);
  return true;
}

bool TryLockFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool ResizeFile(int fd, std::int64_t size) { return ::ftruncate(fd, size) == 0; }

ReserveResult ReserveFile(int fd, std::int64_t keep, std::int64_t size) {
  // Reserving on a tmpfs means clearing memory that the writes then fill again: the file gets
  // a hole there (a tmpfs without room fails the write that finds it full).
  struct statfs where {};
  const bool inMemory = ::fstatfs(fd, &where) == 0 && where.f_type == TMPFS_MAGIC;
  // fallocate with mode 0 allocates the blocks and extends the length, but never shortens the
  // file; ftruncate sets the length exactly.
  int reserved = inMemory ? ::ftruncate(fd, size) : ::fallocate(fd, 0, 0, size);
  if (reserved != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) reserved = ::ftruncate(fd, size);
  if (reserved == 0) return ReserveResult::kReserved;
  // Both cleanup calls may change errno, so the cause is saved first. With keep 1000 and size
  // 5000, they free 4000 bytes from offset 1000 and cut the file to 1000.
  const int error = errno;
  // A reserve that fails part way keeps what it allocated: give it back, beyond the kept bytes
  // and the end alike.
  ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, keep, size - keep);
  ::ftruncate(fd, keep);
  errno = error;
  // A file size limit and a used-up disk quota count as no room, like a full disk.
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? ReserveResult::kNoRoom
                                                              : ReserveResult::kFailed;
}

std::int64_t FreeBytesOf(int fd) {
  struct statvfs where {};
  if (::fstatvfs(fd, &where) != 0) return -1;
  // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize: 1000
  // blocks of 4096 bytes give 4096000.
  return static_cast<std::int64_t>(where.f_bavail) * static_cast<std::int64_t>(where.f_frsize);
}

// Unlike plain dup, this sets close-on-exec on the new descriptor as well.
int DuplicateFile(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  for (;;) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A short count is handed on as it is, so the caller has to continue with the rest at a later
    // offset.
    return n;
  }
}

std::int64_t ReadSome(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the end of the file when `size` is not 0.
    return n;
  }
}

std::int64_t WriteSome(int fd, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// On Linux the descriptor is released even when close reports an error, so false must not lead to
// a second close.
bool CloseFile(int fd) { return ::close(fd) == 0; }

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qitong::platform

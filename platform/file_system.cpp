// File-system helpers over POSIX calls, converting inner-text paths to the file system's names
// without loss (platform/codepage: FromFileName, ToFileName).
#include "platform/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/codepage.h"

namespace qitong::platform {

std::string ToNativePath(std::string_view path) {
  std::string native = ToFileName(path);
  // A zero byte would end the name early in every system call; cut it here on purpose.
  if (auto zero = native.find('\0'); zero != std::string::npos) native.resize(zero);
  return native;
}

std::string FromNativePath(std::string_view nativePath) {
  std::string path = FromFileName(nativePath);
  if (auto zero = path.find('\0'); zero != std::string::npos) path.resize(zero);
  return path;
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  return ::stat(ToNativePath(path).c_str(), &info) == 0;
}

bool IsDirectory(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(ToNativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool EnsureDirectory(std::string_view path) {
  std::string native = ToNativePath(path);
  if (native.empty()) return false;
  // Create each prefix that ends before a "/", then the whole path.
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    // For "/a/b/c" the prefixes are "/a" and "/a/b"; searching from index 1 keeps the leading "/"
    // from giving an empty one.
    std::string prefix = native.substr(0, slash);
    // A failure here needs no handling: the final check below tells whether the path exists.
    ::mkdir(prefix.c_str(), 0755);
  }
  ::mkdir(native.c_str(), 0755);
  struct stat info {};
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeDirectoriesBelow(std::string_view base, std::string_view relative) {
  const std::string nativeBase = ToNativePath(base);
  const std::string nativeRelative = ToNativePath(relative);
  if (nativeBase.empty()) return ENOENT;
  // The files of the deepest folder must still be reachable by a path.
  if (nativeBase.size() + 1 + nativeRelative.size() + NAME_MAX >= PATH_MAX) return ENAMETOOLONG;
  int dir = ::open(nativeBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int result = 0;
  std::size_t start = 0;
  while (start < nativeRelative.size()) {
    std::size_t end = nativeRelative.find('/', start);
    if (end == std::string::npos) end = nativeRelative.size();
    const std::string name = nativeRelative.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      result = EINVAL;
      break;
    }
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
      result = errno;
      break;
    }
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      result = errno;
      // With O_DIRECTORY a link answers ENOTDIR, as a file does: told apart here.
      struct stat info {};
      if (result == ENOTDIR && ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        result = ELOOP;
      }
      break;
    }
    ::close(dir);
    dir = next;
  }
  ::close(dir);
  return result;
}

bool EnsurePrivateDirectory(std::string_view path) {
  if (IsDirectory(path)) return true;
  // With "/a/b/" the last "/" would make "/a/b" look like the parent, and EnsureDirectory would
  // create it with mode 0755 instead of 0700.
  std::string_view folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string_view::npos && slash > 0) EnsureDirectory(folder.substr(0, slash));
  const std::string native = ToNativePath(folder);
  if (native.empty()) return false;
  ::mkdir(native.c_str(), 0700);
  // The state is tested, not mkdir's result, so a folder that another process made meanwhile
  // counts as success.
  return IsDirectory(path);
}

bool IsOwnPrivateDirectory(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::lstat(ToNativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string PrivateMarkerDirectory(std::string_view runtimeDir) {
  if (IsOwnPrivateDirectory(runtimeDir)) return std::string(runtimeDir);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp == '/' ? FromNativePath(tmp) : std::string("/tmp");
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string own = base + "/qitong-disk-" + std::to_string(::geteuid());
  // An existing folder is never changed: it is used only when it already is this user's own.
  ::mkdir(ToNativePath(own).c_str(), 0700);
  return IsOwnPrivateDirectory(own) ? own : std::string();
}

std::int64_t FileSize(std::string_view path) {
  if (path.empty()) return -1;
  struct stat info {};
  if (::stat(ToNativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool DeleteFile(std::string_view path) {
  if (path.empty()) return false;
  std::string native = ToNativePath(path);
  if (::unlink(native.c_str()) == 0) return true;
  return errno == ENOENT;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  if (path.empty() || mode == nullptr) return nullptr;
  return std::fopen(ToNativePath(path).c_str(), mode);
}

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target without an error, so a completely filled buffer may hold a partial
  // path and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(length));
  auto slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
  buffer.resize(slash + 1);
  return FromNativePath(buffer);
}

}  // namespace qitong::platform

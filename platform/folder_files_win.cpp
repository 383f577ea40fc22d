// Files in an open folder over CreateFileW, LockFileEx, MoveFileExW and WriteFile at an offset.
// Descriptors are the C runtime's over the file handles; a folder descriptor remembers the
// folder's path, as the API names files by whole paths.
#include "platform/folder_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/wide_text.h"

namespace qitong::platform {
namespace {

// Gives callers C runtime descriptors over Win32 handles and finds named files by whole path.
// OpenFolder records the path of a folder under its descriptor in a map shared by the process,
// PathIn joins names to it, and CloseFile drops the entry, with one mutex guarding the map. A
// folder descriptor must therefore come from OpenFolder and be closed by CloseFile. DescriptorOf
// hands the handle over to the descriptor, and Win32 errors reach callers as errno through
// SetErrnoFromLastError.
std::mutex& FoldersMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold FoldersMutex for as long as the returned reference is used.
std::map<int, std::wstring>& Folders() {
  static std::map<int, std::wstring> folders;
  return folders;
}

// The path is returned as a copy, so it stays valid after the lock is released. An unknown folder
// gives an empty path, which callers treat as a failure.
std::wstring PathIn(int folder, const std::string& name) {
  if (folder == kNoFolder) return WideOf(name, true);
  std::lock_guard<std::mutex> lock(FoldersMutex());
  const auto found = Folders().find(folder);
  if (found == Folders().end()) return {};
  return found->second + L"\\" + WideOf(name, true);
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Has to run before another API call replaces the last error. Codes without a case of their own
// become EACCES.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
      errno = EWOULDBLOCK;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EACCES;
      break;
  }
}

int DescriptorOf(HANDLE handle, int flags) {
  // _O_BINARY turns off the newline translation of the C runtime, which would change the bytes
  // read and written.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    // On success the descriptor owns the handle. On failure it is closed here, so callers have
    // nothing to release in either case.
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

bool FactsOfHandle(HANDLE handle, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    SetErrnoFromLastError();
    return false;
  }
  const DWORD attributes = info.dwFileAttributes;
  facts.Link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A reparse point is never regular, even when it stands for a plain file.
  facts.Regular = !facts.Link && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  // Files made here inherit the ACL of a folder of the user's profile: the user's own.
  facts.OwnedBySelf = true;
  facts.Private = true;
  facts.Links = info.nNumberOfLinks;
  facts.Device = info.dwVolumeSerialNumber;
  // Two 32-bit halves make the index: high 1 and low 2 give 4294967298. It tells files apart only
  // together with Device.
  facts.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  facts.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
  FILE_STANDARD_INFO standard{};
  // If the allocation cannot be queried, the length of the file stands in for it.
  facts.Allocated =
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) != 0
          ? static_cast<std::int64_t>(standard.AllocationSize.QuadPart)
          : facts.Size;
  return true;
}

// The lock stands on one byte far beyond any data: Windows locks exclude reads and writes of
// the bytes they cover, even through this process's other handles.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
// The halves make 0x7FFFFFFFFFFFFFF0, 16 bytes below 2^63, so the offset is still positive as a
// signed value. Processes exclude each other only while they all lock this same byte.
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

// Sharing for deletion lets a file be renamed or removed while a descriptor is open on it; without
// it, such calls would end in a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int OpenFolder(const std::string& nativePath) {
  std::wstring path = WideOf(nativePath, true);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. A link is followed here, as
  // FILE_FLAG_OPEN_REPARSE_POINT is not given.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // The flag above lets plain files be opened too, so the handle is checked to be a folder.
  if (GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    errno = ENOTDIR;
    return -1;
  }
  const int fd = DescriptorOf(handle, _O_RDONLY);
  if (fd >= 0) {
    std::lock_guard<std::mutex> lock(FoldersMutex());
    Folders()[fd] = path;
  }
  return fd;
}

int OpenIn(int folder, const std::string& name, OpenMode mode) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    errno = EBADF;
    return -1;
  }
  // These defaults serve kReadWrite, and the other modes change what differs. `access` and `flags`
  // must agree, since one rules the handle and the other the descriptor over it.
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  int flags = _O_RDWR;
  switch (mode) {
    case OpenMode::kRead:
      access = GENERIC_READ;
      flags = _O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      break;
    case OpenMode::kCreateNew:
      disposition = CREATE_NEW;
      // CREATE_NEW fails when the name is taken, which reaches the caller as EEXIST.
      break;
    case OpenMode::kCreateNewPrivate:
      access = GENERIC_WRITE;
      flags = _O_WRONLY;
      disposition = CREATE_NEW;
      break;
  }
  const HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return -1;
  }
  // The reparse point itself was opened, not what it leads to: it is never used as a file.
  FileFacts facts;
  // The facts come from the handle just opened, not from a second look at the path, so nothing can
  // be swapped in between.
  if (!FactsOfHandle(handle, facts) || facts.Link) {
    CloseHandle(handle);
    errno = ELOOP;
    return -1;
  }
  return DescriptorOf(handle, flags);
}

bool FactsOf(int fd, FileFacts& facts) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return FactsOfHandle(handle, facts);
}

bool FactsIn(int folder, const std::string& name, FileFacts& facts) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    errno = EBADF;
    return false;
  }
  // Asking only for attributes needs no right to read the data. The two flags let folders be
  // looked at and keep links from being followed.
  const HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  const bool ok = FactsOfHandle(handle, facts);
  CloseHandle(handle);
  return ok;
}

bool RemoveIn(int folder, const std::string& name) {
  const std::wstring path = PathIn(folder, name);
  if (!path.empty() && DeleteFileW(path.c_str()) != 0) return true;
  SetErrnoFromLastError();
  return false;
}

bool RenameIn(int folder, const std::string& from, const std::string& to) {
  const std::wstring source = PathIn(folder, from);
  const std::wstring target = PathIn(folder, to);
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk. Copying is not
  // allowed by the flags, so a move to another volume fails.
  if (!source.empty() && !target.empty() &&
      MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  SetErrnoFromLastError();
  return false;
}

bool RenameNoReplaceIn(int folder, const std::string& from, const std::string& to) {
  const std::wstring source = PathIn(folder, from);
  const std::wstring target = PathIn(folder, to);
  // Without MOVEFILE_REPLACE_EXISTING the system itself refuses a taken target, so no separate
  // test is needed that another process could get ahead of.
  if (!source.empty() && !target.empty() &&
      MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  SetErrnoFromLastError();
  return false;
}

bool TryLockFile(int fd) {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  // Locks one byte; Windows allows a lock beyond the end of the file, and the file does not grow
  // by it.
  if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &where) != 0) {
    return true;
  }
  SetErrnoFromLastError();
  // A failure with a code that SetErrnoFromLastError does not list is thus also reported as a lock
  // held elsewhere.
  if (errno == EACCES) errno = EWOULDBLOCK;
  return false;
}

bool ResizeFile(int fd, std::int64_t size) { return _chsize_s(fd, size) == 0; }

ReserveResult ReserveFile(int fd, std::int64_t keep, std::int64_t size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  // This asks for the disk space but does not lengthen the file; _chsize_s below does that.
  if (SetFileInformationByHandle(HandleOf(fd), FileAllocationInfo, &allocation,
                                 sizeof allocation) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      errno = ENOSPC;
      return ReserveResult::kNoRoom;
    }
    // A file system (or wine) that cannot reserve: the file only gets its length below.
  }
  if (_chsize_s(fd, size) == 0) return ReserveResult::kReserved;
  // Saved because the calls that go back to `keep` may change errno.
  const int error = errno;
  _chsize_s(fd, keep);
  FILE_ALLOCATION_INFO back{};
  back.AllocationSize.QuadPart = keep;
  SetFileInformationByHandle(HandleOf(fd), FileAllocationInfo, &back, sizeof back);
  errno = error;
  return error == ENOSPC || error == EFBIG ? ReserveResult::kNoRoom : ReserveResult::kFailed;
}

std::int64_t FreeBytesOf(int fd) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(HandleOf(fd), path.data(),
                                                 static_cast<DWORD>(path.size()), 0);
  // When the buffer is too small, the value is the size needed, so it is not below the buffer
  // size.
  if (length == 0 || length >= path.size()) return -1;
  path.resize(length);
  const std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return -1;
  // Cuts the file name off and keeps the final backslash, leaving the folder to ask about.
  path.resize(slash + 1);
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) == 0) return -1;
  // This is the figure for the calling user, so a disk quota can make it smaller than the free
  // space of the volume.
  return static_cast<std::int64_t>(available.QuadPart);
}

// The new descriptor gets no entry in Folders, so the duplicate of a folder descriptor cannot be
// used to look up names.
int DuplicateFile(int fd) { return _dup(fd); }

std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  // WriteFile takes a 32-bit count, so one call writes at most 1 GiB. For 3 GiB the caller has to
  // go on from the returned count, three calls in all.
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD written = 0;
  // The offset in `where` is used instead of the file position, so threads sharing the descriptor
  // need no seek before the write.
  if (WriteFile(HandleOf(fd), data, chunk, &written, &where) == 0) {
    SetErrnoFromLastError();
    return -1;
  }
  return static_cast<std::int64_t>(written);
}

std::int64_t ReadSome(int fd, void* data, std::size_t size) {
  // _read returns an int, and a chunk of at most 1 GiB always fits in it.
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _read(fd, data, chunk);
}

std::int64_t WriteSome(int fd, const void* data, std::size_t size) {
  // Limited as in ReadSome, so a large buffer takes several calls.
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}

bool CloseFile(int fd) {
  {
    // The entry goes before the descriptor is closed. Afterwards another thread could get the same
    // number from OpenFolder, and its new entry would be erased. For a descriptor that is not a
    // folder this does nothing.
    std::lock_guard<std::mutex> lock(FoldersMutex());
    Folders().erase(fd);
  }
  return _close(fd) == 0;
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace qitong::platform

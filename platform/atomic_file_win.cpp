// Whole-file reads with identity, atomic replacement (temporary file, flush, MoveFileExW) and
// the cross-process writer lock (LockFileEx), over the Windows API.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <set>

#include "platform/wide_text.h"

namespace qitong::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t NsOf(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  // 100 ns ticks since 1601-01-01.
  return (ticks - 116444736000000000LL) * 100;
}

bool IdentityOfHandle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  identity.Device = info.dwVolumeSerialNumber;
  identity.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.Size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identity.ModifiedNs = NsOf(info.ftLastWriteTime);
  return true;
}

// NTFS keeps file times in 100 ns, but a write sets them from a clock of a coarser tick.
constexpr std::int64_t kTimeTickNs = 50'000'000;

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomLength = 6;

bool IsRandomPart(std::wstring_view part) {
  if (part.size() != kRandomLength) return false;
  for (const wchar_t c : part) {
    const bool alnum = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    if (!alnum) return false;
  }
  return true;
}

// Removes what writers killed between making their temporary file and renaming it left behind;
// called under the cross-process lock, when no cooperating writer has one in flight. A reparse
// point or a folder is never touched.
void RemoveLeftoverTemporaries(const std::string& nativePath) {
  const std::wstring prefix = WideOf(nativePath + std::string(kTemporaryMark), true);
  const std::size_t slash = prefix.rfind(L'\\');
  const std::wstring directory = slash == std::wstring::npos ? L"" : prefix.substr(0, slash + 1);
  const std::wstring namePrefix = slash == std::wstring::npos ? prefix : prefix.substr(slash + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name(found.cFileName);
    if (name.substr(0, namePrefix.size()) != namePrefix ||
        !IsRandomPart(name.substr(namePrefix.size()))) {
      continue;
    }
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    DeleteFileW((directory + std::wstring(name)).c_str());
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

bool FirstLockOf(const std::string& nativePath) {
  static std::mutex mutex;
  static std::set<std::string> files;
  std::lock_guard<std::mutex> lock(mutex);
  return files.insert(nativePath).second;
}

HANDLE OpenExisting(const std::string& nativePath, DWORD access) {
  return CreateFileW(WideOf(nativePath, true).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& nativePath) {
  const HANDLE handle = OpenExisting(nativePath, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return std::nullopt;
  }
  FileIdentity identity;
  const bool ok = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return identity;
}

bool ChangedSince(const FileIdentity& known, std::int64_t readAtNs,
                  const std::optional<FileIdentity>& now) {
  if (!now || !(*now == known)) return true;
  return readAtNs - known.ModifiedNs < kTimeTickNs;
}

std::int64_t RealTimeNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return NsOf(now);
}

ReadResult ReadWholeFile(const std::string& nativePath, std::string& content,
                         FileIdentity* identity) {
  content.clear();
  const HANDLE handle = OpenExisting(nativePath, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                          : ReadResult::kFailed;
  }
  FileIdentity read{};
  if (IdentityOfHandle(handle, read)) {
    if (identity != nullptr) *identity = read;
    if (read.Size > 0) content.reserve(static_cast<std::size_t>(read.Size));
  }
  char buffer[65536];
  ReadResult result = ReadResult::kRead;
  for (;;) {
    DWORD got = 0;
    if (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) == 0) {
      result = ReadResult::kFailed;
      break;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  CloseHandle(handle);
  return result;
}

bool ReplaceFileAtomically(const std::string& nativePath, std::string_view content,
                           FileIdentity* written) {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937 random{std::random_device{}()};
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    std::string name = nativePath + std::string(kTemporaryMark);
    for (std::size_t i = 0; i < kRandomLength; ++i) name += kLetters[random() % 62];
    temporary = WideOf(name, true);
    handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !content.empty()) {
    const DWORD chunk = content.size() > 0x10000000u ? 0x10000000u
                                                     : static_cast<DWORD>(content.size());
    DWORD put = 0;
    ok = WriteFile(handle, content.data(), chunk, &put, nullptr) != 0 && put > 0;
    content.remove_prefix(put);
  }
  ok = ok && FlushFileBuffers(handle) != 0;
  FileIdentity identity{};
  if (ok && written != nullptr) ok = IdentityOfHandle(handle, identity);
  ok = CloseHandle(handle) != 0 && ok;
  if (ok) {
    ok = MoveFileExW(temporary.c_str(), WideOf(nativePath, true).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (written != nullptr) *written = identity;
  return true;
}

FileWriteLock::FileWriteLock(const std::string& nativePath) {
  const HANDLE handle =
      CreateFileW(WideOf(nativePath + ".lock", true).c_str(), GENERIC_READ | GENERIC_WRITE,
                  kShareAll, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) == 0) {
    CloseHandle(handle);
    return;
  }
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(handle);
    return;
  }
  if (FirstLockOf(nativePath)) RemoveLeftoverTemporaries(nativePath);
}

FileWriteLock::~FileWriteLock() {
  // Closing the handle ends its lock.
  if (fd_ >= 0) _close(fd_);
}

}  // namespace qitong::platform

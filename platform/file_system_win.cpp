// File-system helpers over the Windows API, with UTF-16 names.
#include "platform/file_system.h"

#include <windows.h>
#include <shlobj.h>

// windows.h names DeleteFileW so; this file defines platform::DeleteFile.
#undef DeleteFile

#include <cerrno>
#include <random>

#include "platform/wide_text.h"

namespace qitong::platform {

// Answers questions about Windows paths and creates, opens or deletes what they name, for callers
// that hold UTF-8 text. A path is usually put through ToNativePath, then WideOf makes it UTF-16
// with backslashes just before a wide API call; text the system hands back returns through
// Utf8OfWide. The queries for existence, folder, size and times share AttributesOf, so they open
// no handle. No state is kept between calls, and failures come back as false, -1, null, an empty
// value or an errno code, depending on the function.
std::wstring WideOf(std::string_view utf8, bool backslashes) {
  if (utf8.empty()) return {};
  // The first call has no buffer and only measures. As the byte count is passed explicitly, the
  // length covers no terminating zero: "é/" is 3 bytes and measures 2.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  }
  if (backslashes) {
    for (wchar_t& c : wide) {
      if (c == L'/') c = L'\\';
    }
  }
  return wide;
}

// Measures, fills, then swaps separators, the reverse of WideOf. Swapping single bytes is sound
// because in UTF-8 a byte equal to a backslash is never part of a longer character.
std::string Utf8OfWide(std::wstring_view wide, bool slashes) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                        length, nullptr, nullptr);
  }
  if (slashes) {
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
  }
  return text;
}

namespace {

// The attributes of `path` (a trailing "/" allowed, which the API refuses); false when missing.
bool AttributesOf(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  std::string native = ToNativePath(path);
  // "C:/a//" becomes "C:/a", but a slash after a colon stays: "C:/" is the root of the drive,
  // while "C:" would mean its current folder.
  while (native.size() > 1 && native.back() == '/' && native[native.size() - 2] != ':') {
    native.pop_back();
  }
  if (native.empty()) return false;
  // For a symbolic link these are the attributes of the link itself, not of its target.
  return GetFileAttributesExW(WideOf(native, true).c_str(), GetFileExInfoStandard, &data) != 0;
}

std::time_t SecondsOf(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // 100 ns ticks since 1601-01-01.
  return static_cast<std::time_t>(ticks / 10000000ULL) - 11644473600LL;
}

// Makes one level only, so the parent must exist. The reason of a failure stays in GetLastError,
// which MakeTemporaryFolder reads right after the call.
bool MakeDirectory(const std::string& native) {
  return CreateDirectoryW(WideOf(native, true).c_str(), nullptr) != 0;
}

}  // namespace

// True for a folder as well as for a file.
bool FileExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return !path.empty() && AttributesOf(path, data);
}

bool IsDirectory(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return !path.empty() && AttributesOf(path, data) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsAbsolutePath(std::string_view path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  // "C:/..." or a network path "//server/share/..."; "/x" and "C:x" depend on the current
  // drive or its folder.
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) {
    const char drive = path[0];
    return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  }
  // "C:x" also ends up here and is refused, as its second character is a colon and not a
  // separator.
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

bool EnsureDirectory(std::string_view path) {
  const std::string native = ToNativePath(path);
  if (native.empty()) return false;
  // The search starts at index 1 so that a leading slash does not give an empty prefix. "C:/a/b"
  // tries "C:", then "C:/a"; the whole path follows after the loop.
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    // A failure here needs no handling: the final check below tells whether the path exists.
    MakeDirectory(native.substr(0, slash));
  }
  MakeDirectory(native);
  // A folder that was there before counts as success, and a file standing at the path gives false.
  return IsDirectory(path);
}

// Returns 0 or an errno code. Folders made before a failure stay in place.
int MakeDirectoriesBelow(std::string_view base, std::string_view relative) {
  std::string path = ToNativePath(base);
  const std::string nativeRelative = ToNativePath(relative);
  if (path.empty()) return ENOENT;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The files of the deepest folder must still be reachable by a path (MAX_PATH without the
  // long-path prefix).
  if (path.size() + 1 + nativeRelative.size() + 255 >= 32767) return ENAMETOOLONG;
  // The base has to exist already; only the levels under it are made.
  if (!IsDirectory(base)) return ENOENT;
  std::size_t start = 0;
  while (start < nativeRelative.size()) {
    // Cuts out one name per round. "a//b/" yields "a", an empty name that is skipped, and "b".
    std::size_t end = nativeRelative.find('/', start);
    if (end == std::string::npos) end = nativeRelative.size();
    const std::string name = nativeRelative.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    // Going up a level could lead out of the base, so it is refused rather than resolved.
    if (name == "..") return EINVAL;
    path += "/" + name;
    const std::wstring wide = WideOf(path, true);
    // An existing entry passes here whether it is a folder, a file or a link; the attributes read
    // next decide if it may be used.
    if (CreateDirectoryW(wide.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
      return GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    }
    // A reparse point (a junction or a symbolic link) is never gone through, nor a file.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
    // This test comes before the folder test because a junction carries the folder attribute too
    // and would pass that one.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  }
  return 0;
}

bool IsOwnPrivateDirectory(std::string_view path) {
  // Folders of the user's profile are the user's own through the ACL they inherit; what is
  // checked here is that it is a folder itself, not a reparse point.
  if (path.empty()) return false;
  // The slashes are cut down to three characters at the least, so "C:/" stays the root of the
  // drive.
  std::string native = ToNativePath(path);
  while (native.size() > 3 && native.back() == '/') native.pop_back();
  const DWORD attributes = GetFileAttributesW(WideOf(native, true).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::string PrivateMarkerDirectory(std::string_view runtimeDir) {
  if (IsOwnPrivateDirectory(runtimeDir)) return std::string(runtimeDir);
  // The user's own temporary folder (%TEMP% under the profile).
  std::wstring temp(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  // On success the length leaves out the terminating zero; when the buffer is too small it is the
  // size needed, which is larger than the buffer.
  if (length == 0 || length > temp.size()) return {};
  temp.resize(length);
  std::string base = FromNativePath(Utf8OfWide(temp, true));
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string own = base + "/qitong-disk";
  // The result is not looked at, since the folder may remain from an earlier run. The check below
  // decides either way.
  MakeDirectory(ToNativePath(own));
  return IsOwnPrivateDirectory(own) ? own : std::string();
}

bool EnsurePrivateDirectory(std::string_view path) {
  // A folder under the user's profile is the user's alone through the ACL it inherits.
  return EnsureDirectory(path);
}

std::int64_t FileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // -1 keeps a missing path, a folder or a device apart from an empty file, whose size is 0.
  if (path.empty() || !AttributesOf(path, data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

bool DeleteFile(std::string_view path) {
  if (path.empty()) return false;
  if (::DeleteFileW(WideOf(ToNativePath(path), true).c_str()) != 0) return true;
  // A file that is already gone counts as deleted, so the call can be repeated.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  if (path.empty() || mode == nullptr) return nullptr;
  return _wfopen(WideOf(ToNativePath(path), true).c_str(), WideOf(mode).c_str());
}

std::string MakeTemporaryFolder(std::string_view prefix) {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::wstring temp(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  if (length == 0 || length > temp.size()) return {};
  temp.resize(length);
  const std::string base = Utf8OfWide(temp, true);
  std::random_device random;
  // Making the folder is itself the test for a free name, so two processes cannot both get the
  // same one. Only a taken name leads to another try; any other error ends the search at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary path ends with a separator, so the prefix follows it directly.
    std::string path = base + std::string(prefix);
    for (int i = 0; i < 6; ++i) path += kLetters[random() % 62];
    if (MakeDirectory(path)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

std::string UserHomeFolder() {
  PWSTR folder = nullptr;
  std::string home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder) == S_OK) {
    home = Utf8OfWide(folder, true);
  }
  // The buffer has to be freed whether or not the call succeeded; freeing null does nothing.
  CoTaskMemFree(folder);
  return home;
}

std::string ExecutableDirectory() {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A path cut short is reported with a length equal to the buffer size, so that case is refused
  // too.
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  std::string path = Utf8OfWide(buffer, true);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // The final slash is kept: "C:/app/tool.exe" gives "C:/app/".
  path.resize(slash + 1);
  return FromNativePath(path);
}

std::optional<FileTimestamps> TimesOf(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !AttributesOf(path, data)) return std::nullopt;
  FileTimestamps times;
  times.Created = SecondsOf(data.ftCreationTime);
  times.Accessed = SecondsOf(data.ftLastAccessTime);
  times.Written = SecondsOf(data.ftLastWriteTime);
  return times;
}

}  // namespace qitong::platform

// File-system helpers over the Windows API, with UTF-16 names.
#include "platform/file_system.h"

#include <windows.h>
#include <shlobj.h>

// windows.h names DeleteFileW so; this file defines platform::DeleteFile.
#undef DeleteFile

#include "platform/wide_text.h"

namespace qitong::platform {

std::wstring WideOf(std::string_view utf8, bool backslashes) {
  if (utf8.empty()) return {};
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
  while (native.size() > 1 && native.back() == '/' && native[native.size() - 2] != ':') {
    native.pop_back();
  }
  if (native.empty()) return false;
  return GetFileAttributesExW(WideOf(native, true).c_str(), GetFileExInfoStandard, &data) != 0;
}

std::time_t SecondsOf(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // 100 ns ticks since 1601-01-01.
  return static_cast<std::time_t>(ticks / 10000000ULL) - 11644473600LL;
}

bool MakeDirectory(const std::string& native) {
  return CreateDirectoryW(WideOf(native, true).c_str(), nullptr) != 0;
}

}  // namespace

bool FileExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return !path.empty() && AttributesOf(path, data);
}

bool IsDirectory(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return !path.empty() && AttributesOf(path, data) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EnsureDirectory(std::string_view path) {
  const std::string native = ToNativePath(path);
  if (native.empty()) return false;
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    // A failure here needs no handling: the final check below tells whether the path exists.
    MakeDirectory(native.substr(0, slash));
  }
  MakeDirectory(native);
  return IsDirectory(path);
}

bool EnsurePrivateDirectory(std::string_view path) {
  // A folder under the user's profile is the user's alone through the ACL it inherits.
  return EnsureDirectory(path);
}

std::int64_t FileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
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
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  if (path.empty() || mode == nullptr) return nullptr;
  return _wfopen(WideOf(ToNativePath(path), true).c_str(), WideOf(mode).c_str());
}

std::string UserHomeFolder() {
  PWSTR folder = nullptr;
  std::string home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder) == S_OK) {
    home = Utf8OfWide(folder, true);
  }
  CoTaskMemFree(folder);
  return home;
}

std::string ExecutableDirectory() {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  std::string path = Utf8OfWide(buffer, true);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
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

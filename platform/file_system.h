// File-system helpers: paths in code page 936 inside the system, UTF-8 names on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::platform {

// Paths handed to these routines are texts of the system (code page 936) with "/" as separator;
// they are converted to UTF-8 file-system names here. A file-system name that is not valid UTF-8,
// or holds characters without a code-936 form, comes back with "?" in their place and cannot be
// reached again through these routines. All routines are thread-safe and never throw.

// Code-936 path to the UTF-8 name the file system uses, and back.
std::string ToNativePath(std::string_view path);
std::string FromNativePath(std::string_view nativePath);

// True when `path` names an existing file or directory.
bool FileExists(std::string_view path);

// True when `path` names an existing directory (a trailing "/" is allowed).
bool IsDirectory(std::string_view path);

// Creates `path` and every missing parent (mkdir -p, mode 0755 before umask). True when the
// directory exists afterwards.
bool EnsureDirectory(std::string_view path);

// Creates the directory `path` owner-only (mode 0700) when it is missing, and its missing parents
// as EnsureDirectory does (a trailing "/" is allowed); an existing directory is left as it is.
// For a folder whose files may hold secrets. True when the directory exists afterwards.
bool EnsurePrivateDirectory(std::string_view path);

// Size in bytes of the regular file `path`; -1 when it is missing or not a regular file.
std::int64_t FileSize(std::string_view path);

// Deletes the file `path` (not a directory). True when it is gone afterwards (also when it was
// missing to begin with).
bool DeleteFile(std::string_view path);

// std::fopen of `path`; nullptr on failure. The caller closes the stream.
std::FILE* OpenFile(std::string_view path, const char* mode);

// When the file or directory `path` was made, last read and last written. A file system that
// keeps no time of making gives the time of writing for it. nullopt when `path` is missing.
struct FileTimestamps {
  std::time_t Created = 0;
  std::time_t Accessed = 0;
  std::time_t Written = 0;
};
std::optional<FileTimestamps> TimesOf(std::string_view path);

// The user's home folder as the system's user database gives it (the passwd entry; the
// profile folder on Windows), as a native path with "/" separators; empty when unknown.
std::string UserHomeFolder();

// Directory of the running executable (the link /proc/self/exe, the module's name on Windows), in code page 936, ending in one
// "/". Empty text when it cannot be found.
std::string ExecutableDirectory();

}  // namespace qitong::platform

// File-system helpers: paths in code page 936 inside the system, UTF-8 names on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qitong::platform {

// Paths handed to these routines are texts of the system with "/" as separator; they are
// converted to the file system's names here, without loss: FromNativePath then ToNativePath gives
// back every name byte for byte, also one that is not valid UTF-8 (its stray bytes read as "?"
// wherever the path is shown). All routines are thread-safe and never throw.

// Path to the name the file system uses, and back.
std::string ToNativePath(std::string_view path);
std::string FromNativePath(std::string_view nativePath);

// True when `path` names an existing file or directory.
bool FileExists(std::string_view path);

// True when `path` names an existing directory (a trailing "/" is allowed).
bool IsDirectory(std::string_view path);

// True when `path` is complete by itself: it does not depend on the working directory.
bool IsAbsolutePath(std::string_view path);

// Creates `path` and every missing parent (mkdir -p, mode 0755 before umask). True when the
// directory exists afterwards.
bool EnsureDirectory(std::string_view path);

// Makes the folders of `relative` ("a/b/c/", code page 936) below the existing directory `base`,
// one level after another from `base` down, never following a symbolic link below `base` (a
// link named like one of the folders fails the call, and nothing is made behind it); folders that
// exist are used. Returns 0 on success, else the errno of the level that failed: ELOOP for a
// link, ENOTDIR or EEXIST for a file in the way, ENAMETOOLONG when base + relative leaves no room
// for a file name within PATH_MAX.
int MakeDirectoriesBelow(std::string_view base, std::string_view relative);

// Creates the directory `path` owner-only (mode 0700) when it is missing, and its missing parents
// as EnsureDirectory does (a trailing "/" is allowed); an existing directory is left as it is.
// For a folder whose files may hold secrets. True when the directory exists afterwards.
bool EnsurePrivateDirectory(std::string_view path);

// True when `path` is a directory itself (not a link to one) owned by this process's user that
// no other user may enter or write to (no group or other permission bits): a place where no one
// else can plant or replace a file.
bool IsOwnPrivateDirectory(std::string_view path);

// A directory of this user alone for markers that other users must not forge (a lock file, a
// local socket): `runtimeDir` (the session's runtime directory, may be empty) when it is an own
// private directory; otherwise "qitong-disk-<user id>" in the temporary folder ($TMPDIR, else
// "/tmp"), made mode 0700 when missing. Empty when neither is an own private directory (another
// user made that folder first, or it is a link): the caller then keeps no marker at all.
std::string PrivateMarkerDirectory(std::string_view runtimeDir);

// Size in bytes of the regular file `path`; -1 when it is missing or not a regular file.
std::int64_t FileSize(std::string_view path);

// Deletes the file `path` (not a directory). True when it is gone afterwards (also when it was
// missing to begin with).
bool DeleteFile(std::string_view path);

// std::fopen of `path`; nullptr on failure. The caller closes the stream.
std::FILE* OpenFile(std::string_view path, const char* mode);

// Directory of the running executable (from /proc/self/exe), in code page 936, ending in one
// "/". Empty text when it cannot be found.
std::string ExecutableDirectory();

}  // namespace qitong::platform

// The small path and file routines that the transfer code shares (directories end with "/").
#pragma once

#include <string>
#include <string_view>

namespace qitong::transfer {

// Paths are texts of the system (code page 936) with "/" as separator. All routines are
// thread-safe.

// The path up to and including its last "/"; empty text when it holds none.
std::string DirectoryOfPath(std::string_view path);

// True when `path` names an existing directory.
bool IsDirectory(std::string_view path);

// True when `path` does not depend on the working directory (a download folder must not: a
// stray "8" would put files into "./8/" wherever the program was started).
bool IsAbsolutePath(std::string_view path);

// Creates `dir` and every missing level; true when it exists afterwards.
bool EnsureDirectory(std::string_view dir);

// True when `path` names an existing file or directory.
bool FileExists(std::string_view path);

// Deletes the file; the result is of no interest to the callers.
void DeleteLocalFile(std::string_view path);

// `dir` with a "/" appended when it does not end with one (empty stays empty).
std::string WithTrailingSlash(std::string_view dir);

// The file name part of a path (after its last "/"); empty text when the path ends with "/".
// Without `withExtension` the extension (core::FileExtension) is cut off.
std::string FileNameOfPath(std::string_view path, bool withExtension);

// The default download directory: core::DefaultDownloadDir() (RunDir() + "download/" in
// portable mode, the user's download folder + "栖桐云盘/" with the XDG places).
std::string DefaultDownloadDir();

}  // namespace qitong::transfer

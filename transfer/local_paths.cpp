// The small path and file routines that the transfer code shares (directories end with "/").
#include "transfer/local_paths.h"

#include "core/places.h"
#include "core/text.h"
#include "platform/file_system.h"

namespace qitong::transfer {

std::string DirectoryOfPath(std::string_view path) {
  // "/" is never the trail byte of a code-936 character, so a byte search is exact here.
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

bool IsDirectory(std::string_view path) { return !path.empty() && platform::IsDirectory(path); }

bool IsAbsolutePath(std::string_view path) { return platform::IsAbsolutePath(path); }

bool EnsureDirectory(std::string_view dir) {
  return !dir.empty() && platform::EnsureDirectory(WithTrailingSlash(dir));
}

bool FileExists(std::string_view path) { return !path.empty() && platform::FileExists(path); }

void DeleteLocalFile(std::string_view path) {
  if (!path.empty()) platform::DeleteFile(path);
}

std::string WithTrailingSlash(std::string_view dir) {
  std::string result(dir);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

std::string FileNameOfPath(std::string_view path, bool withExtension) {
  std::size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty()) return {};
  if (!withExtension) {
    std::string extension = core::FileExtension(name);
    name.resize(name.size() - extension.size());
  }
  return name;
}

std::string DefaultDownloadDir() { return core::DefaultDownloadDir(); }

}  // namespace qitong::transfer

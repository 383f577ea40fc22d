// Inner-text paths to the file system's names and back, without loss (platform/codepage:
// FromFileName, ToFileName).
#include "platform/file_system.h"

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

}  // namespace qitong::platform

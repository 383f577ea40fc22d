// The process-wide run directory.
#include "core/run_dir.h"

#include <mutex>

namespace qitong::core {

namespace {

// Keeps one process-wide directory string behind one mutex; both are function-local statics, built
// on first use, so code that runs during static initialisation can call in too.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& Dir() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string RunDir() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Dir();
}

void SetRunDir(std::string_view dir) {
  std::string value(dir);
  if (!value.empty() && value.back() != '/') value.push_back('/');
  std::lock_guard<std::mutex> lock(Mutex());
  Dir() = std::move(value);
}

}  // namespace qitong::core

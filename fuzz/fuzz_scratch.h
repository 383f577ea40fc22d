// A private scratch directory for fuzz targets that must go through real files.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qitong::fuzz {

// One directory per process, created on first use and removed with its files at exit. It lies
// in QITONG_FUZZ_TMP, else /dev/shm (memory: the fsync of every profile write costs nothing
// there), else TMPDIR or /tmp. The path ends in "/".
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string base;
    if (const char* env = std::getenv("QITONG_FUZZ_TMP"); env != nullptr && *env != '\0') {
      base = env;
    } else if (::access("/dev/shm", W_OK) == 0) {
      base = "/dev/shm";
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
      base = tmp;
    } else {
      base = "/tmp";
    }
    std::string pattern = base + "/qitong-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string made;
    made = pattern;
    std::atexit([] {
      if (DIR* d = ::opendir(made.c_str())) {
        while (dirent* entry = ::readdir(d)) {
          std::string name = entry->d_name;
          if (name != "." && name != "..") ::unlink((made + "/" + name).c_str());
        }
        ::closedir(d);
      }
      ::rmdir(made.c_str());
    });
    return pattern + "/";
  }();
  return dir;
}

// Replaces the file `path` by `bytes` (no care for crashes: scratch only).
inline void WriteScratchFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Number of entries of directory `dir` besides "." and "..".
inline int CountEntries(const std::string& dir) {
  int count = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(d)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") ++count;
    }
    ::closedir(d);
  }
  return count;
}

// Reads the whole file, or empty text when it is missing.
inline std::string ReadScratchFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace qitong::fuzz

// The choice between the portable places and the XDG places, and the facts it rests on.
#include "core/places.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/run_dir.h"
#include "core/text.h"
#include "platform/file_system.h"

namespace qitong::core {

using namespace literals;

namespace {

std::mutex& PlacesMutex() {
  static std::mutex mutex;
  return mutex;
}

struct ChosenPlaces {
  bool xdg = false;
  std::string downloadDir;
};

ChosenPlaces& Chosen() {
  static ChosenPlaces chosen;
  return chosen;
}

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An environment variable as a code-936 path; empty when unset or not absolute (the XDG rule:
// a relative value is ignored).
std::string AbsoluteEnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return platform::FromNativePath(value);
}

// XDG_DOWNLOAD_DIR of a user-dirs.dirs text: a line XDG_DOWNLOAD_DIR="$HOME/..." or ="/...",
// the shell quoting of xdg-user-dirs (a backslash keeps the next character). Empty when absent.
std::string DownloadDirOfUserDirs(std::string_view text, std::string_view home) {
  std::string found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
    if (!StartsWith(line, kKey)) continue;
    line.remove_prefix(kKey.size());
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(line[i]);
      }
    }
    if (!closed) continue;
    if (value == "$HOME" || StartsWith(value, "$HOME/")) {
      if (home.empty()) continue;
      value = std::string(home) + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;  // the format allows only these two forms
    }
    found = value;  // the last line of the key counts, as with the shell
  }
  return found;
}

std::string ReadSmallFile(const std::string& nativePath) {
  std::string text;
  std::FILE* file = std::fopen(nativePath.c_str(), "rbe");
  if (file == nullptr) return text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

}  // namespace

bool IsSystemFolder(std::string_view dir) {
  static constexpr std::string_view kSystemFolders[] = {"/usr/", "/opt/", "/bin/", "/sbin/",
                                                        "/lib",  "/snap/", "/app/", "/nix/"};
  const std::string path = WithSlash(std::string(dir));
  for (std::string_view prefix : kSystemFolders) {
    if (StartsWith(path, prefix)) return true;
  }
  return false;
}

Places ChoosePlaces(const PlaceFacts& facts) {
  Places places;
  const std::string programDir = WithSlash(facts.programDir);
  places.configDir = programDir;
  places.downloadDir = programDir + "download/";
  if (facts.configBesideProgram) return places;
  if (facts.programDirWritable && !IsSystemFolder(programDir) && !facts.installedLayout) {
    return places;
  }
  const std::string home = WithSlash(facts.home);
  std::string configHome = WithSlash(facts.configHome);
  if (configHome.empty() && !home.empty()) configHome = home + ".config/";
  if (configHome.empty()) return places;  // nowhere else to go
  places.portable = false;
  places.configDir = configHome + std::string(kXdgFolderName) + "/";
  std::string downloads = WithSlash(facts.userDownloadDir);
  if (downloads.empty()) downloads = home.empty() ? configHome : home + "Downloads/";
  places.downloadDir = downloads + "栖桐云盘/"_gbk;
  return places;
}

PlaceFacts ReadPlaceFacts(std::string_view programDir) {
  PlaceFacts facts;
  facts.programDir = WithSlash(std::string(programDir));
  if (!facts.programDir.empty()) {
    const std::string native = platform::ToNativePath(facts.programDir);
    facts.configBesideProgram = ::access((native + "config").c_str(), F_OK) == 0;
    facts.programDirWritable = ::access(native.c_str(), W_OK) == 0;
    facts.installedLayout = ::access((native + "../share/applications/" +
                                      std::string(kDesktopId) + ".desktop")
                                         .c_str(),
                                     F_OK) == 0;
  }
  facts.home = AbsoluteEnvPath("HOME");
  if (facts.home.empty()) {
    facts.home = platform::FromNativePath(platform::UserHomeFolder());
  }
  facts.home = WithSlash(facts.home);
  facts.configHome = WithSlash(AbsoluteEnvPath("XDG_CONFIG_HOME"));
  const std::string configHome =
      !facts.configHome.empty() ? facts.configHome
                                : (facts.home.empty() ? std::string() : facts.home + ".config/");
  if (!configHome.empty()) {
    const std::string text =
        ReadSmallFile(platform::ToNativePath(configHome) + "user-dirs.dirs");
    // The file is UTF-8 like every name on disk; "$HOME" is expanded with the native home.
    const std::string nativeHome = platform::ToNativePath(facts.home);
    std::string nativeHomeNoSlash = nativeHome;
    if (!nativeHomeNoSlash.empty()) nativeHomeNoSlash.pop_back();
    const std::string native = DownloadDirOfUserDirs(text, nativeHomeNoSlash);
    if (!native.empty()) facts.userDownloadDir = WithSlash(platform::FromNativePath(native));
  }
  return facts;
}

void UsePlaces(const Places& places) {
  SetRunDir(places.configDir);
  std::lock_guard<std::mutex> lock(PlacesMutex());
  Chosen().xdg = !places.portable;
  Chosen().downloadDir = places.portable ? std::string() : WithSlash(places.downloadDir);
}

Places UseProgramPlaces(std::string_view programDir) {
  Places places = ChoosePlaces(ReadPlaceFacts(programDir));
  UsePlaces(places);
  return places;
}

std::string DefaultDownloadDir() {
  {
    std::lock_guard<std::mutex> lock(PlacesMutex());
    if (!Chosen().downloadDir.empty()) return Chosen().downloadDir;
  }
  return RunDir() + "download/";
}

bool UsesXdgPlaces() {
  std::lock_guard<std::mutex> lock(PlacesMutex());
  return Chosen().xdg;
}

bool EnsureConfigFolder() {
  if (!UsesXdgPlaces()) return true;
  // The folders above it are the user's (~/.config): made as mkdir -p makes them; the program's
  // own folder is owner-only, as the file in it may hold the session.
  return platform::EnsurePrivateDirectory(RunDir());
}

}  // namespace qitong::core

// Where the program keeps its files: beside the executable (portable), or in the user's XDG
// folders (an installed program). The window program and the command line decide it the same
// way, at start-up, with UseProgramPlaces.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// The folders of one run. Paths in code page 936, each ending in "/".
struct Places {
  bool portable = true;
  std::string configDir;    // holds "config" (settings, remembered login, saved lists)
  std::string downloadDir;  // the default download folder
};

// What the choice depends on, as ReadPlaceFacts finds it. Paths in code page 936; the folders
// end in "/" (empty: unknown).
struct PlaceFacts {
  std::string programDir;          // the executable's folder
  bool configBesideProgram = false;  // programDir + "config" exists
  bool programDirWritable = false;   // the user may create files in programDir
  bool installedLayout = false;      // programDir/../share/applications/ holds our desktop entry
  std::string home;                // $HOME (or the password database's home)
  std::string configHome;          // $XDG_CONFIG_HOME when it is an absolute path
  std::string userDownloadDir;     // XDG_DOWNLOAD_DIR of user-dirs.dirs, "$HOME" expanded
};

// The desktop entry's name (also the application id on Wayland and the AppStream id).
inline constexpr std::string_view kDesktopId = "cn.qitong.disk";

// The folder name of the program in the XDG places ("qitong-disk").
inline constexpr std::string_view kXdgFolderName = "qitong-disk";

// True when `dir` lies under a folder of the system's own programs (/usr, /opt, /bin, /sbin,
// /lib*, /snap, /app, /nix): a program there is installed, whoever may write the folder (root).
bool IsSystemFolder(std::string_view dir);

// The choice, without looking at anything but `facts`:
//  - portable (everything in programDir, as the program always did) when a "config" file lies
//    beside the executable, or when its folder is writable, not a system folder and not an
//    installed layout (a build tree, an unpacked archive);
//  - otherwise the XDG places: configDir = configHome (or home + ".config/") + "qitong-disk/",
//    downloadDir = userDownloadDir (or home + "Downloads/") + "栖桐云盘/".
// Without any home to go to the program stays portable.
Places ChoosePlaces(const PlaceFacts& facts);

// The facts of this process: the environment (HOME, XDG_CONFIG_HOME), the user-dirs.dirs file
// of the configuration home and the files around `programDir` (code page 936, ending in "/").
PlaceFacts ReadPlaceFacts(std::string_view programDir);

// Makes `places` the places of the process: RunDir() becomes configDir and DefaultDownloadDir()
// downloadDir. Nothing is created here: the configuration folder is made (owner-only) by the
// first write of the configuration file, the download folder by the first download. Call at
// start-up, before any other thread exists.
void UsePlaces(const Places& places);

// ChoosePlaces(ReadPlaceFacts(programDir)), then UsePlaces; returns what was chosen.
Places UseProgramPlaces(std::string_view programDir);

// The default download folder (code page 936, ending in "/"): what UsePlaces set, or RunDir() +
// "download/" when it was never called (tests that set RunDir alone).
std::string DefaultDownloadDir();

// True when UsePlaces chose the XDG places; the configuration's folder is then created on the
// first write.
bool UsesXdgPlaces();

// With the XDG places: creates the configuration folder (owner-only) and the folders above it
// when missing. True when it exists afterwards, and always in portable mode (the executable's
// folder is there already). Called before each write of the configuration file.
bool EnsureConfigFolder();

}  // namespace qitong::core

// Tests of the choice between the portable places and the XDG places.
#include "core/places.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "scratch_dir.h"

namespace qitong::core {
namespace {

using namespace literals;

// Checks how the program picks its configuration and download folders, in three stages that follow
// the data. The first test hands literal PlaceFacts to ChoosePlaces and compares the resulting
// Places, so it touches neither disk nor environment. The second builds a small folder tree, sets
// HOME and XDG_CONFIG_HOME through ScopedEnv, and compares what ReadPlaceFacts collects. The third
// puts a Places into effect with UsePlaces, then writes and reads a configuration value through
// it. That choice is state shared by the process, so the last test ends by returning to the saved
// run directory.
TEST(Places, TheChoiceFollowsTheProgramFolderAndTheEnvironment) {
  const std::string downloads = "栖桐云盘/"_gbk;
  struct Case {
    const char* what;
    // A config beside the program outweighs an unwritable folder and an installed layout. Without
    // one, a writable folder is still not enough under /usr or /opt, or when the layout is an
    // installed one. With neither home nor configHome there is nowhere else to go, so the choice
    // falls back to portable.
    PlaceFacts facts;
    bool portable;
    // Expected folders end in "/" even where the fact does not: "/src/build" gives "/src/build/",
    // and "/cfg" gives "/cfg/qitong-disk/".
    std::string configDir;
    std::string downloadDir;
  };
  // programDir, configBeside, writable, installedLayout, home, configHome, userDownloadDir
  const std::vector<Case> cases = {
      {"a build tree", {"/src/build", false, true, false, "/home/u", "", ""}, true,
       "/src/build/", "/src/build/download/"},
      {"a config beside an installed program", {"/usr/bin/", true, false, true, "/home/u/", "", ""},
       true, "/usr/bin/", "/usr/bin/download/"},
      {"installed, not writable", {"/usr/bin/", false, false, true, "/home/u/", "", ""}, false,
       "/home/u/.config/qitong-disk/", "/home/u/Downloads/" + downloads},
      {"a system folder writable by root", {"/usr/local/bin/", false, true, false, "/root/", "", ""},
       false, "/root/.config/qitong-disk/", "/root/Downloads/" + downloads},
      {"/opt", {"/opt/qitong/bin/", false, true, false, "/home/u/", "", ""}, false,
       "/home/u/.config/qitong-disk/", "/home/u/Downloads/" + downloads},
      {"unpacked package, writable", {"/tmp/x/root/usr/bin/", false, true, true, "/h/", "", ""},
       false, "/h/.config/qitong-disk/", "/h/Downloads/" + downloads},
      {"a read-only folder elsewhere", {"/mnt/cd/", false, false, false, "/h/", "", ""}, false,
       "/h/.config/qitong-disk/", "/h/Downloads/" + downloads},
      {"XDG_CONFIG_HOME and user dirs",
       {"/usr/bin/", false, false, true, "/h/", "/cfg/", "/h/下载/"_gbk}, false,
       "/cfg/qitong-disk/", "/h/下载/"_gbk + downloads},
      {"no home at all", {"/usr/bin/", false, false, true, "", "", ""}, true, "/usr/bin/",
       "/usr/bin/download/"},
      {"only XDG_CONFIG_HOME", {"/usr/bin/", false, false, true, "", "/cfg", ""}, false,
       "/cfg/qitong-disk/", "/cfg/" + downloads},
      {"/usrlocal is no system folder", {"/usrlocal/", false, true, false, "/h/", "", ""}, true,
       "/usrlocal/", "/usrlocal/download/"},
  };
  for (const Case& c : cases) {
    const Places places = ChoosePlaces(c.facts);
    EXPECT_EQ(places.portable, c.portable) << c.what;
    EXPECT_EQ(places.configDir, c.configDir) << c.what;
    EXPECT_EQ(places.downloadDir, c.downloadDir) << c.what;
  }
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  // Keeps the name as a bare pointer, so it must outlive the object; string literals do. A nullopt
  // value unsets the variable, which differs from setting it to an empty text.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once setenv or unsetenv changes the variable.
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Holds nullopt when the variable was not set, so the destructor unsets it again instead of
  // leaving an empty value behind.
  std::optional<std::string> old_;
};

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// written out before the next call reads it. The parent folder must exist already.
void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Places, TheFactsComeFromTheEnvironmentAndTheFilesAroundTheProgram) {
  testutil::ScratchDir dir;
  // The text form passed to ReadPlaceFacts and used in the expected facts; paths made with dir /
  // name stay in native form for the filesystem and the environment.
  const std::string root = platform::FromNativePath(dir.Path()) + "/";
  const std::string home = dir / "home";
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(dir / "prefix/bin");
  std::filesystem::create_directories(dir / "prefix/share/applications");
  std::filesystem::create_directories(dir / "cfg");

  struct Case {
    const char* what;
    std::optional<std::string> configHome;  // XDG_CONFIG_HOME
    std::string userDirs;                   // the text of user-dirs.dirs in that folder
    bool desktopEntry;                      // prefix/share/applications/<id>.desktop exists
    bool configBeside;                      // prefix/bin/config exists
    // Empty when XDG_CONFIG_HOME is unset or relative, otherwise the folder with a closing "/".
    std::string configHomeFact;
    // The download folder after $HOME is replaced: "$HOME/下载" becomes root + "home/下载/". A
    // relative entry such as "dl" gives an empty fact.
    std::string downloadFact;
  };
  const std::vector<Case> cases = {
      {"nothing set", std::nullopt, "", false, false, "", ""},
      {"a relative XDG_CONFIG_HOME counts as unset", std::string("cfg"), "", true, false, "", ""},
      {"user-dirs with $HOME", std::nullopt, "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", true,
       false, "", root + "home/下载/"_gbk},
      {"XDG_CONFIG_HOME holds user-dirs, an absolute path", dir / "cfg",
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n", true, true,
       root + "cfg/", "/data/dl/"},
      {"a relative path is not taken", std::nullopt, "XDG_DOWNLOAD_DIR=\"dl\"\n", false, false, "",
       ""},
  };
  // The desktop entry lies in share/applications next to bin, under the same prefix; its presence
  // is what makes installedLayout true here.
  const std::string entry = dir / ("prefix/share/applications/" + std::string(kDesktopId) + ".desktop");
  for (const Case& c : cases) {
    ScopedEnv homeEnv("HOME", home);
    ScopedEnv configEnv("XDG_CONFIG_HOME", c.configHome);
    // Mirrors the rule under test: a relative XDG_CONFIG_HOME is ignored, so user-dirs.dirs then
    // belongs in home/.config. A configHome that is set needs at least one character, since
    // front() reads it.
    const std::string userDirsFolder =
        c.configHome && c.configHome->front() == '/' ? *c.configHome : home + "/.config";
    // The cases share one tree, so leftovers must go first. The fourth case leaves a desktop entry
    // and a config file, which would turn both flags true in the fifth. Removing a file that does
    // not exist is no error.
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    std::filesystem::remove(dir / "cfg/user-dirs.dirs");
    if (!c.userDirs.empty()) Put(userDirsFolder + "/user-dirs.dirs", c.userDirs);
    std::filesystem::remove(entry);
    if (c.desktopEntry) Put(entry, "[Desktop Entry]\n");
    std::filesystem::remove(dir / "prefix/bin/config");
    if (c.configBeside) Put(dir / "prefix/bin/config", "");

    const PlaceFacts facts = ReadPlaceFacts(root + "prefix/bin/");
    EXPECT_EQ(facts.programDir, root + "prefix/bin/") << c.what;
    EXPECT_EQ(facts.home, root + "home/") << c.what;
    EXPECT_EQ(facts.configHome, c.configHomeFact) << c.what;
    EXPECT_EQ(facts.userDownloadDir, c.downloadFact) << c.what;
    EXPECT_EQ(facts.installedLayout, c.desktopEntry) << c.what;
    EXPECT_EQ(facts.configBesideProgram, c.configBeside) << c.what;
    // True in each case because prefix/bin was created by the test itself.
    EXPECT_TRUE(facts.programDirWritable) << c.what;
  }
}

// With the XDG places the configuration goes to $XDG_CONFIG_HOME/qitong-disk/config, in a folder
// made owner-only by the first write; the default download folder is the user's.
TEST(Places, AnInstalledProgramWritesItsConfigurationInTheXdgFolder) {
  testutil::ScratchDir dir;
  const std::string root = platform::FromNativePath(dir.Path()) + "/";
  // Taken before UsePlaces changes the process-wide choice; the end of the test needs it to go
  // back.
  const std::string savedRunDir = RunDir();
  Places places;
  places.portable = false;
  places.configDir = root + "config-home/qitong-disk/";
  places.downloadDir = root + "downloads/栖桐云盘/"_gbk;
  UsePlaces(places);
  EXPECT_TRUE(UsesXdgPlaces());
  EXPECT_EQ(ConfigFile(), root + "config-home/qitong-disk/config");
  EXPECT_EQ(DefaultDownloadDir(), root + "downloads/栖桐云盘/"_gbk);
  EXPECT_FALSE(std::filesystem::exists(dir / "config-home"));  // nothing made before a write

  // This first write has to create both config-home and qitong-disk, neither of which exists yet.
  EXPECT_TRUE(WriteConfigValue("配置"_gbk, "账号"_gbk, "demo"));
  EXPECT_EQ(ReadConfigValue("配置"_gbk, "账号"_gbk), "demo");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "config-home/qitong-disk").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits, so none of those may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // Back to the portable places of a folder: the download folder follows RunDir again.
  Places portable;
  // Only configDir is filled in. The download folder expected below is therefore derived from it,
  // not taken from downloadDir.
  portable.configDir = savedRunDir;
  UsePlaces(portable);
  EXPECT_FALSE(UsesXdgPlaces());
  EXPECT_EQ(DefaultDownloadDir(), savedRunDir + "download/");
}

}  // namespace
}  // namespace qitong::core

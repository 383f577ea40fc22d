// Tests of the file-system helpers and the clock.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "scratch_dir.h"

namespace qitong::platform {
namespace {

TEST(FileSystem, Code936PathsReachUtf8Names) {
  testutil::ScratchDir dir;
  const std::string gbkDir = dir.Path() + "/" + Utf8ToCp936("下载/子目录");
  EXPECT_FALSE(IsDirectory(gbkDir));
  ASSERT_TRUE(EnsureDirectory(gbkDir + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "下载/子目录"));
  EXPECT_TRUE(IsDirectory(gbkDir));
  EXPECT_TRUE(EnsureDirectory(gbkDir));  // already there

  const std::string file = gbkDir + "/" + Utf8ToCp936("文件.txt");
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(FileSize(file), -1);
  std::FILE* out = OpenFile(file, "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("12345", out);
  std::fclose(out);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(IsDirectory(file));
  EXPECT_EQ(FileSize(file), 5);
  EXPECT_EQ(FileSize(gbkDir), -1);  // not a regular file
  EXPECT_FALSE(EnsureDirectory(file + "/x"));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(DeleteFile(file));     // already gone
  EXPECT_FALSE(DeleteFile(gbkDir));  // not for directories
  EXPECT_FALSE(FileExists(""));
}

// The folder of a file that may hold secrets is made owner-only; the folders above it as
// EnsureDirectory makes them, and a folder that is there already keeps its mode.
TEST(FileSystem, APrivateDirectoryIsMadeOwnerOnly) {
  testutil::ScratchDir dir;
  const std::string above = dir.Path() + "/" + Utf8ToCp936("配置");
  const std::string folder = above + "/qitong-disk";
  ASSERT_TRUE(EnsurePrivateDirectory(folder + "/"));
  EXPECT_EQ(std::filesystem::status(dir / "配置/qitong-disk").permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(IsDirectory(above));
  std::filesystem::permissions(dir / "配置/qitong-disk", std::filesystem::perms::all);
  EXPECT_TRUE(EnsurePrivateDirectory(folder));  // already there: left as it is
  EXPECT_EQ(std::filesystem::status(dir / "配置/qitong-disk").permissions(),
            std::filesystem::perms::all);

  std::FILE* out = OpenFile(above + "/file", "wb");
  ASSERT_NE(out, nullptr);
  std::fclose(out);
  EXPECT_FALSE(EnsurePrivateDirectory(above + "/file"));
}

TEST(FileSystem, NativeNamesConvertBothWays) {
  EXPECT_EQ(ToNativePath("\xD6\xD0/a"), "中/a");
  EXPECT_EQ(FromNativePath("中/a"), "\xD6\xD0/a");
  EXPECT_EQ(FromNativePath("\xC3\x80.txt"), "\x81\x30\x86\x38.txt");  // a four-byte form
  EXPECT_EQ(ToNativePath("\x81\x30\x86\x38.txt"), "\xC3\x80.txt");
}

// Every name the file system gives comes back byte for byte, valid UTF-8 or not, and a file
// of such a name can be made, found and read through these routines.
TEST(FileSystem, EveryNativeNameSurvives) {
  const std::string names[] = {
      "\xF0\x9F\x98\x80.txt",                       // 😀
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",       // 한국어
      "Stra\xC3\x9F" "e e\xCC\x81",                 // Straße, a combining mark
      "\xF0\xA0\x80\x80",                           // 𠀀
      "bad\xFF\xFE name",                           // not UTF-8
      "\xC3(\xE4\xB8\x80\xED\xA0\x80",              // cut short, a surrogate's form
      "\x81\x30\x81\x30",                           // GB18030 bytes as a file name
  };
  testutil::ScratchDir scratch;
  const std::filesystem::path dir = scratch.Path();
  for (const std::string& name : names) {
    const std::string inner = FromNativePath(name);
    EXPECT_EQ(ToNativePath(inner), name) << testing::PrintToString(name);
    const std::string path = FromNativePath(dir.native()) + "/" + inner;
    std::FILE* out = OpenFile(path, "wb");
    ASSERT_NE(out, nullptr) << testing::PrintToString(name);
    std::fclose(out);
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << testing::PrintToString(name);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(FileSize(path), 0);
  }
  // Stray bytes show as "?", and reach the service as "?".
  EXPECT_EQ(Cp936ToUtf8(FromNativePath("bad\xFF.txt")), "bad?.txt");
}

TEST(FileSystem, ExecutableDirectoryEndsInASlash) {
  const std::string dir = ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(IsDirectory(dir));
}

TEST(Clock, TickCountIsMonotonicMilliseconds) {
  const auto first = TickCount();
  const auto second = TickCount();
  EXPECT_GE(second, first);
  EXPECT_GT(first, 0);
  const std::tm now = LocalTimeNow();
  EXPECT_GE(now.tm_year, 120);
}

// The folder of markers that other users must not forge: the runtime directory only when it is
// the user's own private folder, else an own folder named with the user id, which an existing
// folder of another kind (open to others, a link) never becomes.
TEST(FileSystem, AMarkerFolderIsAlwaysAnOwnPrivateOne) {
  testutil::ScratchDir dir;
  const std::string tmp = dir.Path();
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string own = tmp + "/qitong-disk-" + std::to_string(::geteuid());
  const std::string privateDir = tmp + "/private";
  const std::string openDir = tmp + "/open";
  const std::string link = tmp + "/link";
  ASSERT_EQ(::mkdir(privateDir.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(openDir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(openDir.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(privateDir.c_str(), link.c_str()), 0);
  const struct {
    std::string runtime;
    std::string expected;
  } cases[] = {
      {privateDir, privateDir}, {openDir, own}, {link, own}, {"", own}, {tmp + "/missing", own},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrivateMarkerDirectory(c.runtime), c.expected) << c.runtime;
  }
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // An own folder of that name that others may enter is left as it is, and not used.
  ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
  EXPECT_EQ(PrivateMarkerDirectory(openDir), "");
  if (savedTmp.empty()) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  }
}

}  // namespace
}  // namespace qitong::platform

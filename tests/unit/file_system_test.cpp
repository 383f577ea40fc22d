// Tests of the file-system helpers and the clock.
#include "platform/file_system.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qitong::platform

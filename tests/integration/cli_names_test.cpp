// Names in every script, emoji included, through the built `qitong` program against the
// emulator: they reach the service, come back in listings and name local files exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_object.h"
#include "core/text.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/integration/transfer_test_support.h"

namespace qitong::cli {
namespace {

using testutil::CliRun;
using testutil::Has;

// UTF-8 names, each a character or sequence that code page 936 cannot hold, and plain Chinese.
const std::vector<std::string> kNames = {
    "😀",
    "👨‍👩‍👧 家",  // a ZWJ family sequence
    "🇨🇳🇰🇷",      // flags
    "한국어",
    "ひらがな・カタカナ",
    "عربي",
    "עברית",
    "Ångström",
    "façade",
    "naïve",
    "Straße",
    "e\xCC\x81\xCC\xA3 a\xCC\x8A",  // combining marks
    "Кириллица",
    "ภาษาไทย",
    "𠀀",
    "中文资料",
};

// The file of the tree below folder 5200001 that stands for kNames[i].
std::string TreeFileId(std::size_t i) { return std::to_string(48300001 + i); }

class CliNamesTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  // Folder 5200001 "名字" holds, for each name, a folder of that name with a file of that name.
  std::string Fixture() override {
    std::string tree;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      tree += std::string(i > 0 ? "," : "") + R"({"id":")" + std::to_string(5200002 + i) +
              R"(","name":")" + kNames[i] + R"(","files":[{"id":")" + TreeFileId(i) +
              R"(","name":")" + kNames[i] + R"(.txt","content":"file )" + std::to_string(i) +
              R"("}]})";
    }
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","files":[]},{"id":"5200001","name":"名字","folders":[)" +
            tree + "]}]",
        R"([{"id":"48100001","name":"a.txt","content":"hello"}])");
  }
};

TEST_F(CliNamesTest, FolderNamesAndDescriptionsGoThereAndBackExactly) {
  LogIn();
  for (const std::string& each : kNames) {
    SCOPED_TRACE(each);
    const std::string name = each + " 新";  // the tree of the fixture holds `each` already
    CliRun run = Run({"mkdir", "-1", name, "--desc", name + " 说明"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto created = emulator_.FindFolderByName(name);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->description, name + " 说明");
    const std::string id = created->id;

    run = Run({"edit-folder", id, name + "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(emulator_.FindFolder(id)->name, name + "2");

    run = Run({"desc", "48100001", name});
    ASSERT_EQ(run.code, 0) << run.err;
    run = Run({"desc", "48100001"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, name + "\n");

    run = Run({"ls"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "folder\t" + id + "\t" + name + "2\t")) << run.out;

    run = Run({"ls", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    core::JsonObject listing;
    ASSERT_TRUE(listing.Parse(core::Utf8ToGbk(run.out)));
    bool found = false;
    for (int i = 0; !listing.GetText("folders.FolderList[" + std::to_string(i) + "].id").empty();
         ++i) {
      const std::string at = "folders.FolderList[" + std::to_string(i) + "]";
      if (listing.GetText(at + ".id") != id) continue;
      found = true;
      EXPECT_EQ(core::GbkToUtf8(listing.GetText(at + ".name")), name + "2");
    }
    EXPECT_TRUE(found) << run.out;
  }
}

TEST_F(CliNamesTest, FilesOfEveryNameUploadAndDownloadUnderTheirNames) {
  LogIn();
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    const std::string file = name + " 上传.txt";  // the tree of the fixture holds name.txt
    // A file of that name inside a local folder of that name.
    const std::filesystem::path folder = dir_ / ("up " + name);
    std::filesystem::create_directories(folder);
    const std::string local = folder / file;
    testutil::WriteBytes(local, "content of " + name);
    CliRun run = Run({"put", local, "--folder", "5100001"});
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    const auto stored = emulator_.FindFileByName(file);
    ASSERT_TRUE(stored.has_value()) << run.out;
    EXPECT_EQ(stored->folderId, "5100001");
    EXPECT_EQ(run.out, file + "\t上传成功\t" + stored->id + "\n");

    // Downloaded into a save folder whose name holds it too, under its own name.
    const std::filesystem::path save = dir_ / ("dl " + name);
    run = Run({"get", stored->id, "--dir", save.string()});
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    EXPECT_EQ(testutil::ReadWholeFile(save / file), "content of " + name);
  }
}

TEST_F(CliNamesTest, RecursiveTransfersKeepEveryNameOfTheTree) {
  LogIn();
  const std::filesystem::path save = dir_ / "树 😀";
  CliRun run = Run({"get", "--recursive", "5200001", "--dir", save.string()});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(testutil::ReadWholeFile(save / "名字" / kNames[i] / (kNames[i] + ".txt")),
              "file " + std::to_string(i))
        << kNames[i];
  }

  // The downloaded tree goes up again into another folder, and every name is there.
  run = Run({"put", "--recursive", (save / "名字").string(), "--folder", "5100001"});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  const api::FolderContent top = client_.ReadFolder("5100001");
  ASSERT_EQ(top.Folders.size(), 1u);
  const api::FolderContent names = client_.ReadFolder(top.Folders[0].Id);
  std::vector<std::string> folders;
  for (const api::FolderEntry& folder : names.Folders) {
    folders.push_back(core::GbkToUtf8(folder.Name));
    const api::FolderContent inside = client_.ReadFolder(folder.Id);
    ASSERT_EQ(inside.Files.size(), 1u) << folders.back();
    EXPECT_EQ(core::GbkToUtf8(inside.Files[0].Name), folders.back() + ".txt");
  }
  std::vector<std::string> expected = kNames;
  std::sort(expected.begin(), expected.end());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, expected);
}

// Local paths are used as the file system gives them: a folder whose name is not UTF-8 and a
// configuration file below a folder named with an emoji work like any other.
TEST_F(CliNamesTest, LocalPathsThatAreNoUtf8OrHoldEmojiWork) {
  LogIn();
  const std::string odd = dir_ / "odd\xFF\xFEname";
  std::filesystem::create_directories(odd);
  testutil::WriteBytes(odd + "/\xC3(x.txt", "bytes");
  CliRun run = Run({"put", odd + "/\xC3(x.txt", "--folder", "5100001"});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  const auto stored = emulator_.FindFileByName("?(x.txt");  // what the service can be told
  ASSERT_TRUE(stored.has_value()) << run.out;
  run = Run({"get", stored->id, "--dir", odd + "/\xE4\xB8"});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  EXPECT_EQ(testutil::ReadWholeFile(odd + "/\xE4\xB8/?(x.txt"), "bytes");

  const std::filesystem::path configDir = std::filesystem::path(dir_ / "配置 😀 한국어") / "\xFF";
  std::filesystem::create_directories(configDir);
  std::filesystem::copy_file(ConfigPath(), configDir / "config");
  run = Run({"--config", (configDir / "config").string(), "login", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  run = Run({"--config", (configDir / "config").string(), "desc", "48100001", "😀 한국어"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(emulator_.FindFile("48100001")->description, "😀 한국어");
  EXPECT_FALSE(std::filesystem::exists(configDir.parent_path() / "?" / "config"));
}

// A share text of names in every script, on standard input, downloads each file under its name.
TEST_F(CliNamesTest, ShareTextOnStandardInputNamesEveryFile) {
  LogIn();
  std::string text;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    text += kNames[i] + " " + emulator_.ShareUrlOfFile(TreeFileId(i)) + "\n";
  }
  const std::filesystem::path save = dir_ / "分享";
  CliRun run = Run({"get", "-", "--dir", save.string()}, text);
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(testutil::ReadWholeFile(save / (kNames[i] + ".txt")), "file " + std::to_string(i))
        << kNames[i];
  }
}

}  // namespace
}  // namespace qitong::cli

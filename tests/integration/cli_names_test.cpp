// Names in every script, emoji included, through the built `qitong` program against the
// emulator: they reach the service, come back in listings and name local files exactly.
#include <gtest/gtest.h>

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

class CliNamesTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(R"([{"id":"5100001","name":"资料","files":[]}])",
                                        R"([{"id":"48100001","name":"a.txt","content":"hello"}])");
  }
};

TEST_F(CliNamesTest, FolderNamesAndDescriptionsGoThereAndBackExactly) {
  LogIn();
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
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
    // A file of that name inside a local folder of that name.
    const std::filesystem::path folder = dir_ / ("up " + name);
    std::filesystem::create_directories(folder);
    const std::string local = folder / (name + ".txt");
    testutil::WriteBytes(local, "content of " + name);
    CliRun run = Run({"put", local, "--folder", "5100001"});
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    const auto stored = emulator_.FindFileByName(name + ".txt");
    ASSERT_TRUE(stored.has_value()) << run.out;
    EXPECT_EQ(stored->folderId, "5100001");
    EXPECT_EQ(run.out, name + ".txt\t上传成功\t" + stored->id + "\n");

    // Downloaded into a save folder whose name holds it too, under its own name.
    const std::filesystem::path save = dir_ / ("dl " + name);
    run = Run({"get", stored->id, "--dir", save.string()});
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    EXPECT_EQ(testutil::ReadWholeFile(save / (name + ".txt")), "content of " + name);
  }
}

}  // namespace
}  // namespace qitong::cli

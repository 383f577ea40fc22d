// Downloads never destroy or misplace a user's file: a file of the same name stays as it is
// (with resume on or off), a symbolic link planted in the download folder is never followed,
// names of raw bytes and overlong names land as one safe file in the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/download_service_test.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_service.h"
#include "transfer/partial_file.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::ReadBytes;
using testutil::Sha256OfFile;
using testutil::WriteBytes;

constexpr std::uint64_t kSize = 300000;
constexpr const char* kId = "48200002";

class DownloadSafetyTest : public testutil::DownloadServiceTest {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture("[]",
                                        R"([{"id":"48200002","name":"report.txt","size":300000}])");
  }

  // Downloads the file under `name` (code page 936) and returns the completed item.
  DownloadItem DownloadAs(const std::string& name) {
    downloads_.AppendNumbered(
        WaitingDownload(name, "", emulator_.ShareUrlOfFile(kId), "", saveDir_, ""));
    RunToEnd();
    EXPECT_EQ(downloads_.Count(), 0) << testutil::CellOf(downloads_, 0, DownloadColumn::kProgress);
    return completed_.Empty() ? DownloadItem{} : *completed_.At(0);
  }
  std::string Expected() const { return devserver::GeneratedContentSha256(kId, kSize); }
};

// A user's own report.txt stays byte for byte; the download arrives beside it as
// "report (1).txt", and the row says so. With resume on, the user's file is no partial download.
TEST_F(DownloadSafetyTest, AUsersFileOfTheSameNameStaysAsItIs) {
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "no resume");
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_ + (resume ? "r/" : "n/")));
    const std::string dir = saveDir_ + (resume ? "r/" : "n/");
    const std::string mine = testutil::PatternBytes(100000, 7);
    ASSERT_TRUE(WriteBytes(dir + "report.txt", mine));
    client_.Switches().ResumeDownloads = resume;
    downloads_.AppendNumbered(
        WaitingDownload("report.txt", "", emulator_.ShareUrlOfFile(kId), "", dir, ""));
    ASSERT_TRUE(service_->StartDownloads());
    service_->WaitForRun();

    EXPECT_EQ(ReadBytes(dir + "report.txt"), mine);
    EXPECT_EQ(Sha256OfFile(dir + "report (1).txt"), Expected());
    ASSERT_EQ(completed_.Count(), 1);
    EXPECT_EQ(completed_.At(0)->FileName, "report (1).txt");
    EXPECT_EQ(LocalFileOf(*completed_.At(0)), dir + "report (1).txt");
    // Nothing was asked for after the user's bytes: they are not the start of the file. (The
    // first request of a file that may come in parts asks for it from its start.)
    const auto range =
        emulator_.RequestsTo("/d/", devserver::Host::kDownload).back().Header("Range");
    EXPECT_TRUE(!range || *range == "bytes=0-") << *range;
    completed_.Clear();
  }
}

// report.txt -> ../victim.txt planted in the folder, and the partial name planted as a link too:
// neither link is followed, the victim keeps its bytes.
TEST_F(DownloadSafetyTest, SymbolicLinksInTheFolderAreNeverFollowed) {
  const std::string victim = dir_ / "victim.txt";
  ASSERT_TRUE(WriteBytes(victim, "precious"));
  ASSERT_EQ(::symlink("../victim.txt", (saveDir_ + "report.txt").c_str()), 0);
  ASSERT_EQ(::symlink("../victim.txt", testutil::PartialOf(saveDir_, "report (1).txt").c_str()), 0);
  for (const bool resume : {false, true}) {
    client_.Switches().ResumeDownloads = resume;
    const DownloadItem done = DownloadAs("report.txt");
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(Sha256OfFile(LocalFileOf(done)), Expected());
    EXPECT_NE(done.FileName, "report.txt");
    EXPECT_NE(done.FileName, "report (1).txt");
    completed_.Clear();
  }
}

// The folder holds exactly one new file per download, whatever bytes the name holds.
TEST_F(DownloadSafetyTest, NamesOfRawBytesAndOverlongNamesLandAsOneSafeFile) {
  struct Case {
    std::string name;
    std::string local;
  };
  const std::string longName = std::string(300, 'n') + ".bin";
  const Case cases[] = {
      {"\x81/x", "x"},
      {"a\x81\tb", "a?b"},
      {longName, std::string(251, 'n') + ".bin"},
  };
  for (const Case& c : cases) {
    const DownloadItem done = DownloadAs(c.name);
    EXPECT_EQ(LocalFileOf(done), saveDir_ + c.local);
    EXPECT_EQ(Sha256OfFile(saveDir_ + c.local), Expected()) << c.local;
    completed_.Clear();
  }
  EXPECT_FALSE(platform::FileExists(saveDir_ + "?"));
}

// A partial file this download made is continued with If-Range; when the server's file changed
// (another validator), the whole file comes again instead of a stitched one.
TEST_F(DownloadSafetyTest, AResumeNamesTheVersionAndAChangedFileComesWhole) {
  client_.Switches().ResumeDownloads = true;
  const std::string link = emulator_.ShareUrlOfFile(kId);
  ASSERT_TRUE(testutil::PlantPartial(saveDir_, "report.txt", link, testutil::PatternBytes(1000, 3),
                                     "\"old-version\""));
  const DownloadItem done = DownloadAs("report.txt");
  const auto request = emulator_.RequestsTo("/d/", devserver::Host::kDownload).back();
  EXPECT_EQ(request.Header("Range"), "bytes=1000-");
  EXPECT_EQ(request.Header("If-Range"), "\"old-version\"");
  EXPECT_EQ(LocalFileOf(done), saveDir_ + "report.txt");
  EXPECT_EQ(Sha256OfFile(saveDir_ + "report.txt"), Expected());
}

}  // namespace
}  // namespace qitong::transfer

// Faults of the download server met by the download worker: error answers, wrong lengths, a
// header block of 1 MB, a redirect loop, an unknown CA, a name that does not resolve, a range
// other than the one asked, a drip of one byte a second. Each ends with its result text in the row,
// the row kept and a good partial file untouched (or grown by correct bytes only), and never hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_service.h"
#include "transfer/download_to_file.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::RecordingUi;
using testutil::Sha256OfFile;
using testutil::WaitFor;

constexpr const char* kFileId = "48300001";
constexpr std::uint64_t kFileSize = 300000;
constexpr std::uint64_t kPartialSize = 100000;

class DownloadFaultTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture("[]",
                                        R"([{"id":"48300001","name":"file.bin","size":300000}])");
  }

  void SetUp() override {
    EmulatorTestBase::SetUp();
    saveDir_ = dir_ / "dl/";
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
    client_.Switches().ResumeDownloads = true;
    service_ = std::make_unique<DownloadService>(downloads_, completed_, ui_, client_.Switches());
    // One attempt per run: these tests look at what a single failure leaves (the retries of a
    // transient failure have tests of their own).
    service_->SetRetryPolicy({0, 0});
  }

  void TearDown() override {
    service_.reset();
    EmulatorTestBase::TearDown();
  }

  // The final file, and the partial file while the download is incomplete.
  std::string File() const { return saveDir_ + "file.bin"; }
  std::string Partial() const { return testutil::PartialOf(saveDir_, "file.bin"); }

  // A partial file of the right bytes, as an earlier stopped run of the row for `url` leaves it.
  void WriteGoodPartial(const std::string& url) {
    ASSERT_TRUE(testutil::PlantPartial(saveDir_, "file.bin", url,
                                       devserver::GeneratedContent(kFileId, 0, kPartialSize),
                                       testutil::EmulatorETag(kFileId, kFileSize)));
  }

  // True when the file holds the first bytes of the real content and nothing else.
  static bool IsAGoodPrefix(const std::string& path) {
    const std::string bytes = testutil::ReadBytes(path);
    return bytes == devserver::GeneratedContent(kFileId, 0, bytes.size());
  }

  std::uint64_t AddDirectRow(const std::string& url) {
    return downloads_.AppendNumbered(WaitingDownload("file.bin", "1 MB", "", "", saveDir_, url));
  }

  void RunToEnd() {
    ASSERT_TRUE(service_->StartDownloads());
    service_->WaitForRun();
    EXPECT_FALSE(service_->Transferring());
  }

  DownloadList downloads_{DownloadListName()};
  DownloadList completed_{CompletedListName()};
  RecordingUi ui_;
  std::unique_ptr<DownloadService> service_;
  std::string saveDir_;
};

// One fault of the server, and what the worker must make of it.
enum class Trouble {
  kStatus500,
  kStatus503,
  kLengthAboveBody,  // Content-Length announces more than is sent
  kLengthBelowBody,  // a 206 whose Content-Length announces less than its range
  kHugeHeaderBlock,  // 1.1 MB of header lines
  kRedirectLoop,
  kUnknownCa,
  kNameDoesNotResolve,
  kWrongRangeStart,  // a 206 whose range starts at 0 when the rest of the file was asked for
};

struct FaultCase {
  const char* name;
  Trouble trouble;
  // The text the row's 下载进度 shows afterwards.
  std::string (*expected)();
  // False: the answer fails before its body, so the partial file stays byte for byte. True:
  // correct bytes of the range may have been appended.
  bool bodyMayArrive;
  // True: once the fault is gone, a later run of the same row completes the file.
  bool retryCompletes;
};

std::string Status500() { return ResultHttpStatus(500); }
std::string Status503() { return ResultHttpStatus(503); }

class DownloadFaultTableTest : public DownloadFaultTest,
                               public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Sets the fault up and returns the row's direct link.
  std::string Provoke(Trouble trouble) {
    const std::string good = emulator_.DirectUrlOfFile(kFileId);
    devserver::Fault fault;
    switch (trouble) {
      case Trouble::kStatus500:
        fault.status = 500;
        break;
      case Trouble::kStatus503:
        fault.status = 503;
        break;
      case Trouble::kLengthAboveBody:
        fault.contentLengthDelta = 5000;
        break;
      case Trouble::kLengthBelowBody:
        fault.contentLengthDelta = -5000;
        break;
      case Trouble::kHugeHeaderBlock:
        for (int i = 0; i < 1100; ++i) {
          fault.extraHeaderLines.push_back("X-Filler-" + std::to_string(i) + ": " +
                                           std::string(1000, 'x'));
        }
        break;
      case Trouble::kRedirectLoop:
        return emulator_.BaseUrl(devserver::Host::kDownload) + "/test/redirect-loop";
      case Trouble::kUnknownCa: {
        devserver::Options options;
        options.fixtureJson = Fixture();
        options.untrustedCertificate = true;
        EXPECT_TRUE(untrusted_.Start(options)) << untrusted_.LastError();
        return untrusted_.DirectUrlOfFile(kFileId);
      }
      case Trouble::kNameDoesNotResolve:
        // A label longer than 63 bytes: the resolver refuses it without asking any server.
        return "https://" + std::string(64, 'a') + ".invalid/d/" + kFileId + "/x";
      case Trouble::kWrongRangeStart:
        // Asked for "bytes=100000-", the server sends "206 bytes 0-299999/300000".
        fault.rangeStartShift = -static_cast<std::int64_t>(kPartialSize);
        break;
    }
    emulator_.SetFault("/d/", fault, devserver::Host::kDownload);
    return good;
  }

  devserver::Emulator untrusted_;
};

TEST_P(DownloadFaultTableTest, TheRowKeepsItsFailureTextAndTheGoodPartialFile) {
  const FaultCase& c = GetParam();
  const std::string url = Provoke(c.trouble);
  WriteGoodPartial(url);
  const std::uint64_t id = AddDirectRow(url);
  RunToEnd();

  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kProgress), c.expected());
  EXPECT_EQ(completed_.Count(), 0);
  EXPECT_TRUE(IsAGoodPrefix(Partial()));
  EXPECT_FALSE(platform::FileExists(File()));
  const std::int64_t size = platform::FileSize(Partial());
  if (c.bodyMayArrive) {
    EXPECT_GE(size, static_cast<std::int64_t>(kPartialSize));
    EXPECT_LE(size, static_cast<std::int64_t>(kFileSize));
  } else {
    EXPECT_EQ(size, static_cast<std::int64_t>(kPartialSize));
  }
  ui_.Locked([&] {
    EXPECT_EQ(ui_.failures, (std::vector<std::string>{"file.bin|" + c.expected()}));
    EXPECT_TRUE(ui_.deadLinks.empty());  // a failed transfer is no dead link
  });
  EXPECT_EQ(untrusted_.Requests().size(), 0u);  // the refused handshake carried no request

  if (!c.retryCompletes) return;
  emulator_.ClearFaults();
  RunToEnd();
  EXPECT_EQ(downloads_.IndexOf(id), -1);
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(Sha256OfFile(File()), devserver::GeneratedContentSha256(kFileId, kFileSize));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFaultTableTest,
    ::testing::Values(
        FaultCase{"Status500", Trouble::kStatus500, Status500, false, true},
        FaultCase{"Status503", Trouble::kStatus503, Status503, false, true},
        FaultCase{"LengthAboveBody", Trouble::kLengthAboveBody, ResultReadError, true, true},
        FaultCase{"LengthBelowBody", Trouble::kLengthBelowBody, ResultReadError, true, true},
        FaultCase{"HugeHeaderBlock", Trouble::kHugeHeaderBlock, ResultCannotOpenUrl, false, true},
        FaultCase{"RedirectLoop", Trouble::kRedirectLoop, ResultCannotOpenUrl, false, false},
        FaultCase{"UnknownCa", Trouble::kUnknownCa, ResultCannotOpenUrl, false, false},
        FaultCase{"NameDoesNotResolve", Trouble::kNameDoesNotResolve, ResultCannotOpenUrl, false,
                  false},
        FaultCase{"WrongRangeStart", Trouble::kWrongRangeStart, ResultBadRange, false, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Without a range, a Content-Length below the body is all HTTP lets the client know of the
// file: the announced bytes are stored (correct ones, nothing past them) and the row completes.
TEST_F(DownloadFaultTest, AShortLengthWithoutRangeStoresExactlyTheAnnouncedBytes) {
  client_.Switches().ResumeDownloads = false;
  devserver::Fault fault;
  fault.contentLengthDelta = -5000;
  emulator_.SetFault("/d/", fault, devserver::Host::kDownload);
  AddDirectRow(emulator_.DirectUrlOfFile(kFileId));
  RunToEnd();
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(platform::FileSize(File()), static_cast<std::int64_t>(kFileSize - 5000));
  EXPECT_TRUE(IsAGoodPrefix(File()));
}

// The stall rule is "no byte for the stall time": a server that drips one byte a second is slow,
// not stalled, so the transfer goes on until the user stops it; the stop ends it at once.
TEST_F(DownloadFaultTest, ADripOfOneBytePerSecondIsNoStallAndStopEndsIt) {
  client_.Switches().ResumeDownloads = false;
  devserver::Fault drip;
  drip.dripBytesPerSecond = 1;
  emulator_.SetFault("/d/", drip, devserver::Host::kDownload);
  service_->SetTimeouts({5000, 1500});
  AddDirectRow(emulator_.DirectUrlOfFile(kFileId));
  ASSERT_TRUE(service_->StartDownloads());

  // Three bytes take about two seconds after the first: longer than the stall time.
  auto received = [&] {
    return ui_.Locked([&] { return ui_.progress.empty() ? 0 : ui_.progress.back().Received; });
  };
  ASSERT_TRUE(WaitFor([&] { return received() >= 3; }));
  ui_.Locked([&] { EXPECT_TRUE(ui_.failures.empty()); });
  EXPECT_TRUE(service_->RunActive());

  const auto stopAt = std::chrono::steady_clock::now();
  service_->StopDownloads();
  service_->WaitForRun();
  RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - stopAt)
                                                 .count()));
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(completed_.Count(), 0);
  const std::int64_t size = platform::FileSize(Partial());
  EXPECT_GE(size, 3);
  EXPECT_TRUE(IsAGoodPrefix(Partial()));
  ui_.Locked([&] {
    EXPECT_TRUE(ui_.failures.empty());
    EXPECT_EQ(ui_.runStates.back(), RunState::kStopped);
  });
}

}  // namespace
}  // namespace qitong::transfer

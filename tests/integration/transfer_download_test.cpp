// The download worker against the emulator over HTTPS: share links, passwords, direct links,
// resume after a stop, failures that keep their row, and the moves to the completed list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "share/direct_link.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/download_service_test.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_service.h"
#include "transfer/download_to_file.h"
#include "transfer/format_size.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::RecordingUi;
using testutil::Sha256OfFile;
using testutil::WaitFor;

// Drives the download worker over queued rows against the emulator, then checks what is left
// behind: file hashes, the rows in downloads_ and completed_, the request headers and the events
// that ui_ recorded. A test queues its rows, may put a fault on one of the emulator's hosts, and
// then either calls RunToEnd or steps through StartDownloads, a stop and WaitForRun itself. Tests
// that stop or add work mid-run first wait for a visible sign that the worker has reached the
// intended point, and they read lists and files after WaitForRun. The two sizes here must equal
// those in Fixture(), because the expected hashes are computed from them.
constexpr std::uint64_t kBigSize = 8000000;
// Shared by 48200002 and 48200003, so the plain file and the password-protected one have the same
// length but are hashed under different ids.
constexpr std::uint64_t kSmallSize = 300000;

class DownloadWorkerTest : public testutil::DownloadServiceTest {
 protected:
  // The ids and sizes are repeated in the tests, so a change here has to be made there too. The
  // third file accepts the password "abc", which the first test passes with its row.
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        "[]",
        R"([{"id":"48200001","name":"big.bin","size":8000000},)"
        R"({"id":"48200002","name":"small.bin","size":300000},)"
        R"({"id":"48200003","name":"锁定.bin","size":300000,"password":"abc","password_on":true}])");
  }

  // Queues a row whose direct address is empty, so the worker has to resolve the share link first.
  // The result is the row's Id, which StartItem and StopItem take. "1 MB" is just a queued size
  // text; a finished row shows the real size instead.
  std::uint64_t AddShareRow(const std::string& name, const std::string& fileId,
                            const std::string& password = "") {
    return downloads_.AppendNumbered(
        WaitingDownload(name, "1 MB", emulator_.ShareUrlOfFile(fileId), password, saveDir_, ""));
  }
  // Leaves the share link and password empty and gives the address itself, so the transfer needs
  // no resolving.
  std::uint64_t AddDirectRow(const std::string& name, const std::string& url) {
    return downloads_.AppendNumbered(WaitingDownload(name, "1 MB", "", "", saveDir_, url));
  }

  // Computes the hash from the id and size rather than from a served answer, so it is independent
  // of the transfer under test. A size that differs from the fixture's gives a hash that no
  // download can match.
  std::string Expected(const char* id, std::uint64_t size) {
    return devserver::GeneratedContentSha256(id, size);
  }

  // The Range header of the last request for a direct address.
  std::string LastRange() {
    auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
    // "none" means no request was made, while an empty string means the last request carried no
    // Range header; a failed comparison then shows which of the two happened.
    if (requests.empty()) return "none";
    return requests.back().Header("Range").value_or("");
  }
};

// The three rows take the three routes to a file: a plain share link, a share link with a
// password, and a ready direct address.
TEST_F(DownloadWorkerTest, ShareLinksPasswordsAndDirectLinksArriveByteExact) {
  AddShareRow("big.bin", "48200001");
  AddShareRow("锁定.bin"_gbk, "48200003", "abc");
  AddDirectRow("small.bin", emulator_.DirectUrlOfFile("48200002"));
  RunToEnd();

  EXPECT_EQ(downloads_.Count(), 0);
  ASSERT_EQ(completed_.Count(), 3);
  EXPECT_EQ(Sha256OfFile(saveDir_ + "big.bin"), Expected("48200001", kBigSize));
  // The row holds its name in GBK but the file on disk is named in UTF-8, so the name is converted
  // before the lookup.
  EXPECT_EQ(Sha256OfFile(saveDir_ + core::GbkToUtf8("锁定.bin"_gbk)),
            Expected("48200003", kSmallSize));
  EXPECT_EQ(Sha256OfFile(saveDir_ + "small.bin"), Expected("48200002", kSmallSize));

  // Each finished row went to the top; the completed list is numbered 1..n after the pass.
  EXPECT_EQ(DownloadCells(*completed_.At(0)),
            (std::vector<std::string>{"1", "small.bin", FormatSize(kSmallSize), "100%", "", "",
                                      saveDir_, emulator_.DirectUrlOfFile("48200002")}));
  // big.bin finished first, and the two later rows were put above it, so it ends at index 2 with
  // serial 3.
  EXPECT_EQ(testutil::CellOf(completed_, 2, DownloadColumn::kFileName), "big.bin");
  EXPECT_EQ(testutil::CellOf(completed_, 2, DownloadColumn::kSerial), "3");
  // 8000000 / 1048576 is 7.629, shown with two decimals; the "1 MB" the row was queued with has
  // been replaced.
  EXPECT_EQ(testutil::CellOf(completed_, 2, DownloadColumn::kFileSize), "7.63 MB");
  EXPECT_EQ(testutil::CellOf(completed_, 1, DownloadColumn::kPassword), "abc");

  ui_.Locked([&] {
    EXPECT_EQ(ui_.runStates, (std::vector<RunState>{RunState::kRunning, RunState::kFinished}));
    // Events follow the queue order, the reverse of completed_, where the newest row is on top.
    // Names reach the UI in GBK, as the row holds them.
    EXPECT_EQ(ui_.started, (std::vector<std::string>{"big.bin", "锁定.bin"_gbk, "small.bin"}));
    EXPECT_EQ(ui_.finished, ui_.started);
    EXPECT_TRUE(ui_.deadLinks.empty());
    ASSERT_FALSE(ui_.progress.empty());
    EXPECT_TRUE(ui_.progress.back().Final);
    // The last report belongs to small.bin, the last row in the queue, hence 300000 and not the
    // size of big.bin.
    EXPECT_EQ(ui_.progress.back().Total, 300000);
    EXPECT_EQ(ui_.progress.back().Received, 300000);
  });
  // No cookie ever went to the share host or the download server.
  for (const auto& request : emulator_.Requests()) {
    // Requests to the account host are left out of the check, as cookies may go there.
    if (request.host != devserver::Host::kAccount) {
      EXPECT_FALSE(request.Header("Cookie").has_value());
    }
  }
}

// A stopped row started again while another row is being downloaded waits for its turn and
// says so ("排队"), keeping its percent; one left alone still reads "已停止".
TEST_F(DownloadWorkerTest, AStoppedRowStartedAgainReadsQueuedUntilItsTurn) {
  devserver::Fault slow;
  slow.dripBytesPerSecond = 500000;
  emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
  client_.Switches().DownloadConnections = 1;
  const std::uint64_t first = AddShareRow("big.bin", "48200001");
  const std::uint64_t second = AddShareRow("small.bin", "48200002");
  ASSERT_TRUE(service_->StartDownloads());
  ASSERT_TRUE(WaitFor([&] { return downloads_.ById(first)->ReceivedBytes > 0; }));
  service_->StopDownloads();
  service_->WaitForRun();
  ASSERT_EQ(downloads_.ById(first)->State, ItemState::kStopped);
  EXPECT_EQ(StatusText(*downloads_.ById(first)), "已停止"_gbk);

  devserver::Fault slower;
  slower.dripBytesPerSecond = 60000;  // the second row takes some seconds
  emulator_.ClearFaults();
  emulator_.SetFault("/d/", slower, devserver::Host::kDownload);
  ASSERT_TRUE(service_->StartItem(second));
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<DownloadItem> row = downloads_.ById(second);
    return row && row->State == ItemState::kRunning;
  }));
  ASSERT_TRUE(service_->StartItem(first));
  EXPECT_EQ(StatusText(*downloads_.ById(first)), "排队"_gbk);
  EXPECT_EQ(downloads_.ById(first)->State, ItemState::kStopped);  // its percent stays shown
  service_->StopDownloads();
  service_->WaitForRun();
  EXPECT_EQ(StatusText(*downloads_.ById(first)), "已停止"_gbk);
}

TEST_F(DownloadWorkerTest, StopKeepsRowAndPartialFileAndResumeCompletesByteExact) {
  devserver::Fault slow;
  // At 500000 bytes a second the 8000000 bytes need about 16 seconds, which leaves ample time for
  // the stop to land in the middle of the transfer.
  slow.dripBytesPerSecond = 500000;
  emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
  AddShareRow("big.bin", "48200001");
  ASSERT_TRUE(service_->StartDownloads());
  const std::string file = saveDir_ + "big.bin";
  const std::string part = testutil::PartialOf(saveDir_, "big.bin");
  // Waits for bytes on disk, not for reported progress, because the resume below depends on a
  // partial file that really has content.
  ASSERT_TRUE(WaitFor([&] { return platform::FileSize(part) >= 200000; }));
  EXPECT_FALSE(service_->StartDownloads());  // one worker at a time
  service_->StopDownloads();
  // StopDownloads merely asks for the stop. The row and the partial file are stable once the run
  // has ended, so the checks must come after this wait.
  service_->WaitForRun();

  ASSERT_EQ(downloads_.Count(), 1);  // the row stays first
  EXPECT_EQ(completed_.Count(), 0);
  EXPECT_FALSE(platform::FileExists(file));  // the final name only ever holds a whole file
  // Measured once, after the worker has ended: this is the offset that the second run must ask
  // for. With 1048576 bytes on disk, for example, the header would be "bytes=1048576-".
  const std::int64_t partial = platform::FileSize(part);
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, static_cast<std::int64_t>(kBigSize));
  ui_.Locked([&] {
    // A requested stop passes through kStopping and ends in kStopped, not kFinished, and it is not
    // reported as a failure.
    EXPECT_EQ(ui_.runStates,
              (std::vector<RunState>{RunState::kRunning, RunState::kStopping, RunState::kStopped}));
    EXPECT_TRUE(ui_.failures.empty());
  });

  emulator_.ClearFaults();
  client_.Switches().ResumeDownloads = true;
  RunToEnd();
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(partial) + "-");
  // The resume names the version it continues: the validator the server gave the first time.
  const auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
  // The validator is an entity tag, quotes included, here made of the file's id and size. With
  // If-Range a server sends the remainder if the tag still matches and the whole file if it does
  // not, so parts of two versions are never joined.
  EXPECT_EQ(requests.back().Header("If-Range"), "\"48200001-8000000\"");
  EXPECT_EQ(Sha256OfFile(file), Expected("48200001", kBigSize));
  EXPECT_FALSE(platform::FileExists(part));
  // The record kept beside the partial file has to disappear along with it once the download is
  // complete.
  EXPECT_FALSE(platform::FileExists(saveDir_ + RecordNameOf("big.bin")));
  EXPECT_EQ(completed_.Count(), 1);
  EXPECT_EQ(downloads_.Count(), 0);
}

TEST_F(DownloadWorkerTest, StopEndsATransferWhoseServerSendsNothing) {
  devserver::Fault stall;
  stall.stallAfterBodyBytes = 100000;
  // The server holds the connection open for up to a minute, so the transfer cannot end by itself
  // while the test is stopping it.
  stall.stallLimitMs = 60000;
  emulator_.SetFault("/d/", stall, devserver::Host::kDownload);
  AddShareRow("big.bin", "48200001");
  // Establishes that the count starts at zero, so the wait below can be met by this run's bytes
  // alone.
  EXPECT_EQ(service_->Progress().ReceivedSize, 0);
  ASSERT_TRUE(service_->StartDownloads());
  // Every byte before the stall has arrived; up to a MiB of them may still sit in the file's
  // write buffer until the transfer ends.
  ASSERT_TRUE(WaitFor([&] { return service_->Progress().ReceivedSize >= 100000; }));
  const auto stopAt = std::chrono::steady_clock::now();
  service_->StopDownloads();
  service_->WaitForRun();  // returns although the server never sends another byte
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - stopAt)
                      .count();
  // The time goes into the test report for information; no limit is asserted on it.
  RecordProperty("stop_ms", static_cast<int>(ms));
  EXPECT_EQ(downloads_.Count(), 1);
  // Exactly the bytes sent before the stall: whatever was still in the write buffer has to be
  // flushed when a transfer is stopped, or the file would be shorter.
  EXPECT_EQ(platform::FileSize(testutil::PartialOf(saveDir_, "big.bin")), 100000);
}

TEST_F(DownloadWorkerTest, StopWhileALinkIsResolvedKeepsTheRow) {
  devserver::Fault slow;
  // The share host's answer is held back for a minute, so the worker is still resolving the link
  // when the stop arrives.
  slow.delayMs = 60000;
  emulator_.SetFault("/", slow, devserver::Host::kShare);
  AddShareRow("big.bin", "48200001");
  ASSERT_TRUE(service_->StartDownloads());
  // Once the share host has seen a request, the resolution is under way; stopping earlier could
  // end the run before it began.
  ASSERT_TRUE(emulator_.WaitForRequests(1, 20000));
  service_->StopDownloads();
  service_->WaitForRun();
  EXPECT_EQ(downloads_.Count(), 1);
  ui_.Locked([&] {
    EXPECT_TRUE(ui_.deadLinks.empty());  // no "link expired" for an interrupted resolution
    EXPECT_EQ(ui_.runStates.back(), RunState::kStopped);
  });
}

TEST_F(DownloadWorkerTest, AFinishedTaskAlreadyCompletedAddsNoSecondRow) {
  const std::string link = emulator_.ShareUrlOfFile("48200002");
  // This row has the same share link and folder as the one queued below but another name. The
  // count staying at 1 therefore shows that the name is not what decides a duplicate. Its empty
  // serial cell is filled in by the numbering.
  completed_.AppendNumbered(
      DownloadItemOfCells({"", "old.bin", "1 KB", "100%", link, "", saveDir_, ""}));
  AddShareRow("small.bin", "48200002");
  RunToEnd();
  EXPECT_EQ(downloads_.Count(), 0);
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(completed_, 0, DownloadColumn::kFileName), "old.bin");
  EXPECT_EQ(testutil::CellOf(completed_, 0, DownloadColumn::kSerial), "1");
  // The file is still downloaded and written; it is the second completed row that is left out.
  EXPECT_EQ(Sha256OfFile(saveDir_ + "small.bin"), Expected("48200002", kSmallSize));
}

TEST_F(DownloadWorkerTest, RowsQueuedDuringARunAreHandledInTheSameRun) {
  devserver::Fault slow;
  // About one second for the whole of big.bin: long enough to queue another row meanwhile, short
  // enough to keep the test quick. The fault's path names this one file, so small.bin is not
  // slowed.
  slow.dripBytesPerSecond = 8000000;
  emulator_.SetFault("/d/48200001", slow, devserver::Host::kDownload);
  AddShareRow("big.bin", "48200001");
  ASSERT_TRUE(service_->StartDownloads());
  // A partial file with content proves that the worker is busy with the first row, so the next row
  // really is added during the run.
  ASSERT_TRUE(
      WaitFor([&] { return platform::FileSize(testutil::PartialOf(saveDir_, "big.bin")) > 0; }));
  AddDirectRow("small.bin", emulator_.DirectUrlOfFile("48200002"));
  service_->WaitForRun();
  EXPECT_EQ(downloads_.Count(), 0);
  EXPECT_EQ(completed_.Count(), 2);
  EXPECT_EQ(Sha256OfFile(saveDir_ + "small.bin"), Expected("48200002", kSmallSize));
  EXPECT_EQ(Sha256OfFile(saveDir_ + "big.bin"), Expected("48200001", kBigSize));
}

TEST_F(DownloadWorkerTest, AServerIgnoringTheRangeRestartsTheFileFromZero) {
  devserver::Fault ignore;
  ignore.ignoreRange = true;
  emulator_.SetFault("/d/", ignore, devserver::Host::kDownload);
  const std::string file = saveDir_ + "big.bin";
  ASSERT_TRUE(testutil::PlantPartial(saveDir_, "big.bin", emulator_.ShareUrlOfFile("48200001"),
                                     testutil::PatternBytes(4000000, 1),  // wrong bytes
                                     testutil::EmulatorETag("48200001", kBigSize)));
  client_.Switches().ResumeDownloads = true;
  AddShareRow("big.bin", "48200001");
  RunToEnd();
  EXPECT_EQ(LastRange(), "bytes=4000000-");
  EXPECT_EQ(Sha256OfFile(file), Expected("48200001", kBigSize));
  EXPECT_EQ(completed_.Count(), 1);
}

// A run ended after the last byte but before the move to the final name.
TEST_F(DownloadWorkerTest, ACompletePartialFileWithResumeCountsAsDone) {
  const std::string file = saveDir_ + "small.bin";
  const std::string url = emulator_.DirectUrlOfFile("48200002");
  ASSERT_TRUE(testutil::PlantPartial(saveDir_, "small.bin", url,
                                     devserver::GeneratedContent("48200002", 0, kSmallSize),
                                     testutil::EmulatorETag("48200002", kSmallSize)));
  client_.Switches().ResumeDownloads = true;
  AddDirectRow("small.bin", url);
  RunToEnd();
  EXPECT_EQ(LastRange(), "bytes=300000-");
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(completed_, 0, DownloadColumn::kProgress), "100%");
  EXPECT_EQ(Sha256OfFile(file), Expected("48200002", kSmallSize));
}

TEST_F(DownloadWorkerTest, ADroppedConnectionKeepsTheRowAndTheRunGoesOn) {
  devserver::Fault drop;
  drop.closeAfterBodyBytes = 1000000;
  // The fault applies to one request and is then used up, which lets the second run below get
  // through without ClearFaults.
  drop.remaining = 1;
  emulator_.SetFault("/d/48200001", drop, devserver::Host::kDownload);
  AddShareRow("big.bin", "48200001");
  AddShareRow("small.bin", "48200002");
  RunToEnd();

  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kFileName), "big.bin");
  // The reason for the failure takes the place of the percentage in the progress cell.
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kProgress), ResultReadError());
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(completed_, 0, DownloadColumn::kFileName), "small.bin");
  const std::int64_t partial = platform::FileSize(testutil::PartialOf(saveDir_, "big.bin"));
  EXPECT_GT(partial, 0);
  // The server sends no more than 1000000 bytes before it closes, but fewer may have arrived, so
  // the size is checked as a range and then reused as the resume offset.
  EXPECT_LE(partial, 1000000);
  ui_.Locked(
      [&] { EXPECT_EQ(ui_.failures, (std::vector<std::string>{"big.bin|" + ResultReadError()})); });

  // The next run tries it again and continues the partial file.
  client_.Switches().ResumeDownloads = true;
  // The failed row needs no requeuing: a new run picks it up from the list where it stayed.
  RunToEnd();
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(partial) + "-");
  EXPECT_EQ(Sha256OfFile(saveDir_ + "big.bin"), Expected("48200001", kBigSize));
  EXPECT_EQ(downloads_.Count(), 0);
  EXPECT_EQ(completed_.Count(), 2);
}

TEST_F(DownloadWorkerTest, AStalledServerEndsInAFailureAfterTheTimeout) {
  devserver::Fault stall;
  stall.stallAfterBodyBytes = 50000;
  stall.stallLimitMs = 30000;
  emulator_.SetFault("/d/", stall, devserver::Host::kDownload);
  // Both timeouts are far below the 30000 ms for which the server stalls, so it is the client that
  // gives up and not the server that closes.
  service_->SetTimeouts({5000, 1000});
  AddShareRow("big.bin", "48200001");
  RunToEnd();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kProgress), ResultReadError());
  // The bytes that came before the stall are kept on disk, so a timeout loses nothing that had
  // been received.
  EXPECT_EQ(platform::FileSize(testutil::PartialOf(saveDir_, "big.bin")), 50000);
}

TEST_F(DownloadWorkerTest, AnErrorAnswerIsAFailureAndNothingIsWritten) {
  devserver::Fault missing;
  missing.status = 404;
  emulator_.SetFault("/d/", missing, devserver::Host::kDownload);
  const std::string file = saveDir_ + "small.bin";
  // This file sits under the final name, not the partial one. An error answer must neither
  // overwrite nor empty it.
  ASSERT_TRUE(testutil::WriteBytes(file, "partial"));
  AddDirectRow("small.bin", emulator_.DirectUrlOfFile("48200002"));
  RunToEnd();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kProgress), ResultHttpStatus(404));
  EXPECT_EQ(testutil::ReadBytes(file), "partial");
  EXPECT_EQ(completed_.Count(), 0);
  ui_.Locked([&] {
    EXPECT_EQ(ui_.runStates.back(), RunState::kFinished);  // a transfer did run
  });
}

TEST_F(DownloadWorkerTest, AnUnresolvableLinkKeepsItsRowFailedWithItsReason) {
  const std::string link = emulator_.BaseUrl(devserver::Host::kShare) + "/inosuchfile";
  // The password has no effect on the outcome but appears in the dead-link event, which is checked
  // below.
  downloads_.AppendNumbered(WaitingDownload("x.bin", "1 KB", link, "pw", saveDir_, ""));
  AddShareRow("small.bin", "48200002");
  RunToEnd();
  // The dead row stays where it was, failed with why; the run went on with the next row.
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->State, ItemState::kFailed);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kProgress),
            "下载地址已失效：获取失败：获取二级跳转链接为空！"_gbk);
  // The link survives the failure, so the row can be tried again later.
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kShareLink), link);
  EXPECT_EQ(completed_.Count(), 1);
  ui_.Locked([&] {
    // The event joins link, password and bare reason with "|"; the row's cell puts a heading of
    // its own before the same reason.
    EXPECT_EQ(ui_.deadLinks,
              (std::vector<std::string>{link + "|pw|" + "获取失败：获取二级跳转链接为空！"_gbk}));
    EXPECT_TRUE(ui_.failures.empty());  // told once, as a dead link
  });
  // Saved and loaded back, the row is still failed with its reason.
  const DownloadItem loaded = DownloadItemOfCells(DownloadCells(*downloads_.At(0)));
  EXPECT_EQ(loaded.State, ItemState::kFailed);
  EXPECT_EQ(loaded.FailureText, downloads_.At(0)->FailureText);
}

TEST_F(DownloadWorkerTest, StartItemRetriesAFailedRowAloneAndStopItemHoldsTheRunningOne) {
  devserver::Fault missing;
  missing.status = 404;
  // One 404 and no more, so the first StartItem fails and the retry of the same row succeeds.
  missing.remaining = 1;
  emulator_.SetFault("/d/48200002", missing, devserver::Host::kDownload);
  const std::uint64_t failing = AddDirectRow("small.bin", emulator_.DirectUrlOfFile("48200002"));
  // With no run going on, StartItem starts one for this row.
  ASSERT_TRUE(service_->StartItem(failing));
  service_->WaitForRun();
  ASSERT_EQ(downloads_.At(0)->State, ItemState::kFailed);

  // Retried on its own: the other waiting row is not taken by this run.
  const std::uint64_t waiting = AddShareRow("big.bin", "48200001");
  ASSERT_TRUE(service_->StartItem(failing));
  service_->WaitForRun();
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(Sha256OfFile(saveDir_ + "small.bin"), Expected("48200002", kSmallSize));
  ASSERT_EQ(downloads_.Count(), 1);
  // Compared by Id because the row's place in the list changed when the finished row above it
  // left.
  EXPECT_EQ(downloads_.At(0)->Id, waiting);
  EXPECT_EQ(downloads_.At(0)->State, ItemState::kWaiting);

  // Stopped on its own while it runs: it keeps its partial file, held, and the run goes on.
  devserver::Fault slow;
  slow.dripBytesPerSecond = 500000;
  emulator_.SetFault("/d/48200001", slow, devserver::Host::kDownload);
  // The same file under another name, and its address is outside the slowed path, so it finishes
  // quickly once the worker moves on from big.bin.
  AddDirectRow("again.bin", emulator_.DirectUrlOfFile("48200002"));
  ASSERT_TRUE(service_->StartDownloads());
  const std::string part = testutil::PartialOf(saveDir_, "big.bin");
  ASSERT_TRUE(WaitFor([&] { return platform::FileSize(part) >= 100000; }));
  // Stops one row and not the run, which is why again.bin still completes and the run ends in
  // kFinished below.
  service_->StopItem(waiting);
  service_->WaitForRun();
  EXPECT_EQ(completed_.Count(), 2);  // again.bin came after the stop
  ASSERT_EQ(downloads_.Count(), 1);
  // Held is what keeps the run from taking the stopped row again while it goes on through the
  // list.
  EXPECT_TRUE(downloads_.At(0)->Held);
  EXPECT_EQ(downloads_.At(0)->State, ItemState::kStopped);
  EXPECT_GT(platform::FileSize(part), 0);
  ui_.Locked([&] { EXPECT_EQ(ui_.runStates.back(), RunState::kFinished); });

  // "开始任务" releases the held row and continues its partial file.
  emulator_.ClearFaults();
  client_.Switches().ResumeDownloads = true;
  RunToEnd();
  EXPECT_EQ(downloads_.Count(), 0);
  EXPECT_EQ(Sha256OfFile(saveDir_ + "big.bin"), Expected("48200001", kBigSize));
}

// "重试" on a row that failed earlier in the run, while the run resolves its last link (and has
// transferred nothing): StartItem says the run takes the row, so the run does before it ends.
TEST_F(DownloadWorkerTest, ARowRetriedWhileTheRunResolvesItsLastLinkIsTakenByThatRun) {
  const std::string deadLink = emulator_.BaseUrl(devserver::Host::kShare) + "/inosuchfile";
  const std::uint64_t dead =
      downloads_.AppendNumbered(WaitingDownload("x.bin", "1 KB", deadLink, "", saveDir_, ""));
  const std::string lastLink = emulator_.BaseUrl(devserver::Host::kShare) + "/inosuchfile2";
  downloads_.AppendNumbered(WaitingDownload("y.bin", "1 KB", lastLink, "", saveDir_, ""));
  // These are atomic because the resolver changes them on the worker's thread while the test's
  // thread reads them.
  std::atomic<int> deadResolutions{0};
  std::atomic<bool> lastResolving{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Wraps the real resolver to count and pause calls without changing their results. It captures
  // locals by reference, so the run must have ended before the test returns.
  service_->SetResolver([&](const std::string& link, const std::string& password,
                            std::string& fileName, std::string& fileSize, std::string& error) {
    if (link == deadLink) ++deadResolutions;
    // exchange returns the old value, so the first resolution of the last link waits at the gate
    // and later ones pass straight through.
    if (link == lastLink && !lastResolving.exchange(true)) released.wait();
    return share::ResolveDirectLink(link, password, fileName, fileSize, error);
  });

  ASSERT_TRUE(service_->StartDownloads());
  // EXPECT and not ASSERT: returning here would destroy the locals that the resolver still uses on
  // the worker's thread.
  EXPECT_TRUE(WaitFor([&] { return lastResolving.load(); }));
  // The dead row was queued first, so it has already failed by the time the last link is being
  // resolved.
  EXPECT_EQ(downloads_.ById(dead)->State, ItemState::kFailed);
  EXPECT_TRUE(service_->StartItem(dead));
  release.set_value();
  service_->WaitForRun();

  // Once in queue order and once for the retry. A count of 1 would mean that the run ended without
  // taking the row that StartItem had accepted.
  EXPECT_EQ(deadResolutions.load(), 2);
  ASSERT_TRUE(downloads_.ById(dead).has_value());
  EXPECT_EQ(downloads_.ById(dead)->State, ItemState::kFailed);
}

// A row without a save folder takes the download folder; a row's own folder is made again when
// it went away, and when it cannot be made the row fails, saying so: its file never lands
// elsewhere.
TEST_F(DownloadWorkerTest, ARowKeepsItsOwnSaveFolderOrFailsWithTheReason) {
  ASSERT_TRUE(testutil::WriteBytes(dir_ / "plain", "x"));
  struct Case {
    std::string saveDir;
    std::string landsIn;  // empty: the row fails
  };
  const Case cases[] = {
      {"", core::RunDir() + "download/"},
      {dir_ / "no/such/", dir_ / "no/such/"},
      {dir_ / "plain/sub/", ""},
  };
  for (const Case& c : cases) {
    downloads_.Clear();
    completed_.Clear();
    std::filesystem::remove(dir_ / "download/small.bin");
    downloads_.AppendNumbered(WaitingDownload("small.bin", "1 KB", "", "", c.saveDir,
                                              emulator_.DirectUrlOfFile("48200002")));
    RunToEnd();
    if (c.landsIn.empty()) {
      ASSERT_EQ(completed_.Count(), 0) << c.saveDir;
      ASSERT_EQ(downloads_.Count(), 1);
      EXPECT_EQ(downloads_.At(0)->State, ItemState::kFailed);
      EXPECT_EQ(downloads_.At(0)->SaveDir, c.saveDir);
      EXPECT_NE(downloads_.At(0)->FailureText.find("保存位置无法使用"_gbk), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(dir_ / "download/small.bin"));
      continue;
    }
    ASSERT_EQ(completed_.Count(), 1) << c.saveDir;
    EXPECT_EQ(testutil::CellOf(completed_, 0, DownloadColumn::kSaveDir), c.landsIn);
    EXPECT_EQ(Sha256OfFile(c.landsIn + "small.bin"), Expected("48200002", kSmallSize));
  }
}

// A failure that may pass by itself is tried again after a pause, continuing the partial file;
// one that will not (the file is gone) fails at once with its reason in plain words.
TEST_F(DownloadWorkerTest, TransientFailuresAreRetriedAndResumedOthersFailAtOnce) {
  struct Case {
    const char* name;
    devserver::Fault fault;
    bool done;
    std::size_t requests;          // to the download address
    std::string secondRange;       // the Range of the second request ("" none asked)
    std::string reason;            // kFailed: the start of FailureReason
  };
  devserver::Fault dropped;
  dropped.closeAfterBodyBytes = 50000;
  dropped.remaining = 1;
  devserver::Fault busy;
  busy.status = 503;
  busy.remaining = 2;
  devserver::Fault down;
  down.status = 503;
  devserver::Fault gone;
  gone.status = 404;
  const Case cases[] = {
      {"dropped once", dropped, true, 2, "bytes=50000-", ""},
      {"busy twice", busy, true, 3, "", ""},
      {"busy always", down, false, 3, "", "服务器出错"_gbk},
      {"gone", gone, false, 1, "", "文件已不存在"_gbk},
  };
  client_.Switches().ResumeDownloads = true;
  client_.Switches().DownloadConnections = 1;
  service_->SetRetryPolicy({2, 10});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    downloads_.Clear();
    completed_.Clear();
    platform::DeleteFile(saveDir_ + "small.bin");
    emulator_.ClearFaults();
    emulator_.ClearRequests();
    emulator_.SetFault("/d/", c.fault, devserver::Host::kDownload);
    AddDirectRow("small.bin", emulator_.DirectUrlOfFile("48200002"));
    RunToEnd();
    const auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
    EXPECT_EQ(requests.size(), c.requests);
    if (c.done) {
      EXPECT_EQ(downloads_.Count(), 0);
      EXPECT_EQ(Sha256OfFile(saveDir_ + "small.bin"), Expected("48200002", kSmallSize));
      if (!c.secondRange.empty() && requests.size() > 1) {
        EXPECT_EQ(requests[1].Header("Range").value_or(""), c.secondRange);
      }
    } else {
      ASSERT_EQ(downloads_.Count(), 1);
      EXPECT_EQ(downloads_.At(0)->State, ItemState::kFailed);
      EXPECT_EQ(downloads_.At(0)->FailureReason.rfind(c.reason, 0), 0u)
          << core::GbkToUtf8(downloads_.At(0)->FailureReason);
      EXPECT_EQ(completed_.Count(), 0);
    }
  }
}

}  // namespace
}  // namespace qitong::transfer

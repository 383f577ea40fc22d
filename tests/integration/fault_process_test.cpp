// Faults around the `qitong` process itself: a disk that fills up (a file-size limit), the
// process killed in the middle of a queue, and a host name that cannot resolve (no packet may
// leave the machine). Each keeps the queue and a partial file that a later run completes
// byte-exact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/item_list.h"
#include "transfer/partial_file.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::CliRun;
using testutil::Has;

constexpr const char* kBigId = "48400001";
constexpr std::uint64_t kBigSize = 8000000;
constexpr const char* kSmallId = "48400002";
constexpr std::uint64_t kSmallSize = 300000;
// Large enough to be fetched over four connections by default (parts of 5,000,000 bytes).
constexpr const char* kHugeId = "48400003";
constexpr std::uint64_t kHugeSize = 20000000;

class ProcessFaultTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture("[]",
                                        R"([{"id":"48400001","name":"big.bin","size":8000000},)"
                                        R"({"id":"48400002","name":"small.bin","size":300000},)"
                                        R"({"id":"48400003","name":"huge.bin","size":20000000}])");
  }

  void SetUp() override {
    CliTestBase::SetUp();
    if (HasFatalFailure()) return;
    saveDir_ = dir_ / "dl";
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
  }

  // True when the file holds the first bytes of the generated content of `id` and nothing else.
  static bool IsAGoodPrefix(const std::string& path, const char* id) {
    const std::string bytes = testutil::ReadBytes(path);
    return bytes == devserver::GeneratedContent(id, 0, bytes.size());
  }

  std::string LastRange() const {
    const auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
    return requests.empty() ? "none" : requests.back().Header("Range").value_or("");
  }

  // The rows of a saved list as they load from the configuration file now.
  static std::vector<std::vector<std::string>> SavedRows(const std::string& listName) {
    DownloadList list(listName);
    LoadList(list);
    std::vector<std::vector<std::string>> rows;
    for (const DownloadItem& item : list.Items()) rows.push_back(DownloadCells(item));
    return rows;
  }

  std::string saveDir_;
};

// write() past the limit fails with EFBIG, as on a full disk. The failure is visible (the
// row's text, exit code 1), the bytes written so far stay, and a later --resume completes them.
TEST_F(ProcessFaultTest, AFullDiskFailsVisiblyAndTheResumeCompletesTheFile) {
  constexpr std::int64_t kLimit = 1000000;
  const std::string file = saveDir_ + "/big.bin";
  const std::string link = emulator_.ShareUrlOfFile(kBigId);
  childFileSizeLimit_ = kLimit;
  CliRun run = Run({"get", link, "--dir", saveDir_});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.out, "失败\t" + file + "\t" + core::GbkToUtf8("写文件出错!"_gbk) + "\n");
  EXPECT_TRUE(Has(run.err, "big.bin: 写文件出错!")) << run.err;
  const std::string part = testutil::PartialOf(saveDir_ + "/", "big.bin");
  EXPECT_EQ(platform::FileSize(part), kLimit);
  EXPECT_TRUE(IsAGoodPrefix(part, kBigId));

  childFileSizeLimit_ = -1;
  run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(kLimit) + "-");
  EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kBigId, kBigSize));
}

// `--config` names the configuration file as the user types it: relative to the current folder,
// with or without a folder part. The key that marks partial files as this user's lives beside
// that file, so a run cut short is resumed by the next one, whichever form named the file.
TEST_F(ProcessFaultTest, APartialFileIsResumedWhateverFormTheConfigurationPathHas) {
  const std::string file = saveDir_ + "/big.bin";
  const std::string link = emulator_.ShareUrlOfFile(kBigId);
  const std::string configDir = std::filesystem::path(ConfigPath()).parent_path().string();
  const std::string configName = std::filesystem::path(ConfigPath()).filename().string();
  wrapper_ = {"/usr/bin/env", "-C", configDir};
  for (const std::string& config : {configName, "./" + configName, ConfigPath()}) {
    SCOPED_TRACE(config);
    constexpr std::int64_t kLimit = 1000000;
    childFileSizeLimit_ = kLimit;
    CliRun run = Run({"--config", config, "get", link, "--dir", saveDir_});
    ASSERT_EQ(run.code, 1) << run.err;
    childFileSizeLimit_ = -1;
    run = Run({"--config", config, "get", link, "--dir", saveDir_, "--resume"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(LastRange(), "bytes=" + std::to_string(kLimit) + "-");
    EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kBigId, kBigSize));
    EXPECT_FALSE(platform::FileExists(saveDir_ + "/big (1).bin"));
    std::filesystem::remove_all(saveDir_);
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
  }
}

// The key that marks partial files as this user's cannot always live beside the configuration:
// a folder the user may not write (a configuration an administrator provides), or one another
// user shares and made the key in first. The key then lives in the user's private runtime
// folder, so a run cut short is still resumed by the next one, not downloaded again beside it.
TEST_F(ProcessFaultTest, APartialFileIsResumedWhenTheKeyCannotLiveBesideTheConfiguration) {
  const std::string file = saveDir_ + "/big.bin";
  const std::string link = emulator_.ShareUrlOfFile(kBigId);
  const std::string keyPath = (std::filesystem::path(ConfigPath()).parent_path() / "partial-key");
  struct Case {
    const char* what;
    std::function<bool()> place;  // false: not possible here
  };
  const Case cases[] = {
      {"a folder in the key's place", [&] { return ::mkdir(keyPath.c_str(), 0700) == 0; }},
      {"the key of another user",
       [&] {
         std::ofstream(keyPath, std::ios::binary) << std::string(32, 'k');
         return ::chmod(keyPath.c_str(), 0600) == 0 && ::chown(keyPath.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(keyPath);
    if (!c.place()) {
      std::cout << "not tried (" << c.what << "): needs to change a file's owner\n";
      continue;
    }
    constexpr std::int64_t kLimit = 1000000;
    childFileSizeLimit_ = kLimit;
    CliRun run = Run({"get", link, "--dir", saveDir_});
    ASSERT_EQ(run.code, 1) << run.err;
    childFileSizeLimit_ = -1;
    run = Run({"get", link, "--dir", saveDir_, "--resume"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(LastRange(), "bytes=" + std::to_string(kLimit) + "-");
    EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kBigId, kBigSize));
    EXPECT_FALSE(platform::FileExists(saveDir_ + "/big (1).bin"));
    std::filesystem::remove_all(saveDir_);
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
  }
}

// A shell's `ulimit -f` leaves SIGXFSZ at its default, whose action ends the process at the
// first write past the limit: the program ignores it, so the limit is a write failure like a
// full disk, with exit code 1 and a partial file that --resume completes.
TEST_F(ProcessFaultTest, AFileSizeLimitIsAWriteFailureNotTheProgramsEnd) {
  constexpr std::int64_t kLimit = 1000000;
  const std::string file = saveDir_ + "/big.bin";
  const std::string link = emulator_.ShareUrlOfFile(kBigId);
  childFileSizeLimit_ = kLimit;
  childIgnoresFileSizeSignal_ = false;
  CliRun run = Run({"get", link, "--dir", saveDir_});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "big.bin: 写文件出错!")) << run.err;
  const std::string part = testutil::PartialOf(saveDir_ + "/", "big.bin");
  EXPECT_EQ(platform::FileSize(part), kLimit);
  EXPECT_TRUE(IsAGoodPrefix(part, kBigId));

  childFileSizeLimit_ = -1;
  run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(kLimit) + "-");
  EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kBigId, kBigSize));
}

// Two `qitong get` of one link into one folder: the second finds the first one's partial file
// held, says so and ends, and the first completes the file byte-exact; whether the second
// comes while the first waits for its answer or while it writes, over one connection or four.
TEST_F(ProcessFaultTest, ASecondProcessOnTheSameDownloadDoesNotStartIt) {
  const std::string link = emulator_.ShareUrlOfFile(kHugeId);
  const std::string file = saveDir_ + "/huge.bin";
  const std::string part = testutil::PartialOf(saveDir_ + "/", "huge.bin");
  const std::string recordFile = saveDir_ + "/" + RecordNameOf("huge.bin");
  for (const int connections : {1, 4}) {
    for (const bool whileWriting : {false, true}) {
      SCOPED_TRACE(std::to_string(connections) + (whileWriting ? " writing" : " waiting"));
      ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "数值框_下载连接数"_gbk,
                                         std::to_string(connections)));
      emulator_.ClearFaults();
      devserver::Fault held;
      held.delayMs = 2000;
      held.remaining = 1;
      // About 5 s for the whole file however many connections share it, so that the first is
      // still writing when the second has started up and asked (slow under the sanitizers).
      devserver::Fault slow;
      slow.dripBytesPerSecond = 4000000 / connections;
      emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
      if (!whileWriting) emulator_.SetFault("/d/", held, devserver::Host::kDownload);
      const pid_t first = Start({"get", link, "--dir", saveDir_, "--resume"});
      ASSERT_TRUE(testutil::WaitFor([&] {
        PartialRecord record;
        if (!DecodePartialRecord(testutil::ReadBytes(recordFile), record)) return false;
        return !whileWriting || record.Total > 0;
      }));
      // Its own output files: the first one still writes to the shared ones.
      const CliRun second = Run({"get", link, "--dir", saveDir_, "--resume"});
      const CliRun done = Finish(first);
      EXPECT_EQ(second.code, 1) << second.err;
      EXPECT_TRUE(Has(second.err, core::GbkToUtf8(ResultDownloadingElsewhere()))) << second.err;
      EXPECT_EQ(done.code, 0);
      EXPECT_EQ(testutil::Sha256OfFile(file),
                devserver::GeneratedContentSha256(kHugeId, kHugeSize));
      EXPECT_FALSE(platform::FileExists(saveDir_ + "/huge (1).bin"));
      EXPECT_FALSE(platform::FileExists(part));
      ASSERT_TRUE(platform::DeleteFile(file));
    }
  }
}

// SIGKILL leaves no chance to save anything at the end: the lists must already be in the file
// as of the last finished row, whole, and the next run resumes the partial file.
TEST_F(ProcessFaultTest, AKillInTheMiddleOfTheQueueKeepsBothListsAndTheResumeIsByteExact) {
  const std::string dir = core::Utf8ToGbk(saveDir_ + "/");
  ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "选择框_启动断点续载"_gbk, "真"_gbk));
  // One file at a time: big.bin has not started when small.bin moves.
  ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "数值框_同时下载的任务数"_gbk, "1"));
  DownloadList downloads(DownloadListName());
  DownloadList completed(CompletedListName());
  downloads.AppendNumbered(
      WaitingDownload("small.bin", "1 KB", "", "", dir, emulator_.DirectUrlOfFile(kSmallId)));
  downloads.AppendNumbered(
      WaitingDownload("big.bin", "1 KB", emulator_.ShareUrlOfFile(kBigId), "", dir, ""));
  completed.AppendNumbered(
      DownloadItemOfCells({"", "old.bin", "1 KB", "100%", "https://x.invalid/iold", "", dir, ""}));
  const std::vector<std::string> bigRow = DownloadCells(*downloads.At(1));
  ASSERT_TRUE(SaveList(downloads));
  ASSERT_TRUE(SaveList(completed));

  devserver::Fault slow;
  slow.dripBytesPerSecond = 2000000;
  emulator_.SetFault("/d/" + std::string(kBigId), slow, devserver::Host::kDownload);
  const std::string bigFile = saveDir_ + "/big.bin";
  const std::string bigPart = testutil::PartialOf(saveDir_ + "/", "big.bin");
  const pid_t pid = Start({"queue", "start"});
  // Killed once small.bin is done and big.bin is under way.
  const bool underWay = testutil::WaitFor([&] {
    return SavedRows(CompletedListName()).size() == 2 &&
           SavedRows(DownloadListName()).size() == 1 && platform::FileSize(bigPart) > 0;
  });
  ::kill(pid, SIGKILL);  // no handler runs, nothing is saved at the end
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(underWay);

  // Both lists load whole: small.bin moved to the top of the completed list, big.bin is still
  // waiting with every cell it had.
  const auto waiting = SavedRows(DownloadListName());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(waiting[0].begin() + 1, waiting[0].end()),
            std::vector<std::string>(bigRow.begin() + 1, bigRow.end()));
  const auto done = SavedRows(CompletedListName());
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0][DownloadColumn::kFileName], "small.bin");
  EXPECT_EQ(done[0][DownloadColumn::kProgress], "100%");
  EXPECT_EQ(done[1][DownloadColumn::kFileName], "old.bin");
  const std::int64_t partial = platform::FileSize(bigPart);
  EXPECT_LT(partial, static_cast<std::int64_t>(kBigSize));
  EXPECT_TRUE(IsAGoodPrefix(bigPart, kBigId));

  emulator_.ClearFaults();
  CliRun run = Run({"queue", "start"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(partial) + "-");
  EXPECT_EQ(testutil::Sha256OfFile(bigFile), devserver::GeneratedContentSha256(kBigId, kBigSize));
  EXPECT_EQ(testutil::Sha256OfFile(saveDir_ + "/small.bin"),
            devserver::GeneratedContentSha256(kSmallId, kSmallSize));
  EXPECT_TRUE(SavedRows(DownloadListName()).empty());
  const auto finished = SavedRows(CompletedListName());
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(finished[0][DownloadColumn::kFileName], "big.bin");
  EXPECT_EQ(finished[0][DownloadColumn::kSerial], "1");
  EXPECT_EQ(finished[2][DownloadColumn::kFileName], "old.bin");
}

// Over several connections the file takes its whole size at once: a disk without room for it
// fails before a byte is written, visibly, and the next run fetches it whole.
TEST_F(ProcessFaultTest, AFullDiskFailsAFileInPartsAtOnceAndTheNextRunCompletesIt) {
  const std::string file = saveDir_ + "/huge.bin";
  const std::string link = emulator_.ShareUrlOfFile(kHugeId);
  childFileSizeLimit_ = 1000000;
  CliRun run = Run({"get", link, "--dir", saveDir_});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.out, "失败\t" + file + "\t" + core::GbkToUtf8("写文件出错!"_gbk) + "\n");
  EXPECT_EQ(emulator_.RequestsTo("/d/", devserver::Host::kDownload).size(), 1u);
  // The reserve gave back what it took: the partial file made for it is gone with its record.
  EXPECT_FALSE(platform::FileExists(testutil::PartialOf(saveDir_ + "/", "huge.bin")));
  EXPECT_FALSE(platform::FileExists(saveDir_ + "/" + RecordNameOf("huge.bin")));

  childFileSizeLimit_ = -1;
  run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kHugeId, kHugeSize));
}

// SIGKILL while four connections write: the record on disk never counts a byte that is not in
// the file, and the next run asks each part for exactly what the record lacks.
TEST_F(ProcessFaultTest, AKillDuringADownloadInPartsResumesEveryPartByteExact) {
  const std::string file = saveDir_ + "/huge.bin";
  const std::string part = testutil::PartialOf(saveDir_ + "/", "huge.bin");
  const std::string recordFile = saveDir_ + "/" + RecordNameOf("huge.bin");
  const std::string link = emulator_.ShareUrlOfFile(kHugeId);
  devserver::Fault slow;
  slow.dripBytesPerSecond = 2000000;
  emulator_.SetFault("/d/" + std::string(kHugeId), slow, devserver::Host::kDownload);
  const pid_t pid = Start({"get", link, "--dir", saveDir_, "--resume"});
  auto allUnderWay = [&] {
    PartialRecord record;
    if (!DecodePartialRecord(testutil::ReadBytes(recordFile), record)) return false;
    return record.Parts.size() == 4 &&
           std::all_of(record.Parts.begin(), record.Parts.end(),
                       [](const FilePart& p) { return p.Done > 0 && p.Left() > 0; });
  };
  const bool underWay = testutil::WaitFor(allUnderWay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(underWay);

  PartialRecord kept;
  ASSERT_TRUE(DecodePartialRecord(testutil::ReadBytes(recordFile), kept));
  const std::string bytes = testutil::ReadBytes(part);
  ASSERT_EQ(bytes.size(), kHugeSize);
  std::vector<std::string> wanted;
  for (const FilePart& p : kept.Parts) {
    EXPECT_EQ(bytes.substr(p.Start, p.Done), devserver::GeneratedContent(kHugeId, p.Start, p.Done));
    if (p.Left() > 0) {
      wanted.push_back("bytes=" + std::to_string(p.Start + p.Done) + "-" +
                       std::to_string(p.End - 1));
    }
  }

  emulator_.ClearFaults();
  emulator_.ClearRequests();
  CliRun run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testutil::Sha256OfFile(file), devserver::GeneratedContentSha256(kHugeId, kHugeSize));
  std::vector<std::string> ranges;
  for (const auto& request : emulator_.RequestsTo("/d/", devserver::Host::kDownload)) {
    ranges.push_back(request.Header("Range").value_or(""));
  }
  std::sort(ranges.begin(), ranges.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(ranges, wanted);
  EXPECT_FALSE(platform::FileExists(part));
  EXPECT_FALSE(platform::FileExists(recordFile));
}

// The addresses a traced program connected or sent to, other than loopback and local sockets.
std::vector<std::string> OutsideAddresses(const std::string& straceLog) {
  static const std::regex kCall(R"re((connect|sendto|sendmsg|sendmmsg)\()re");
  static const std::regex kInet(R"re(inet_addr\("([^"]+)"\))re");
  static const std::regex kInet6(R"re(inet_pton\(AF_INET6, "([^"]+)")re");
  std::vector<std::string> outside;
  for (const std::string& line : testutil::Lines(straceLog)) {
    if (!std::regex_search(line, kCall)) continue;
    std::smatch match;
    if (std::regex_search(line, match, kInet)) {
      if (match[1].str().rfind("127.", 0) != 0) outside.push_back(line);
    } else if (std::regex_search(line, match, kInet6)) {
      if (match[1].str() != "::1") outside.push_back(line);
    } else if (Has(line, "AF_INET") || Has(line, "AF_NETLINK")) {
      outside.push_back(line);  // an address form this check cannot read: counted as outside
    }
  }
  return outside;
}

// A label longer than 63 bytes is refused by the resolver before any query is built: the
// download fails with its text, and (where strace may trace) no packet was addressed to
// anything but loopback.
TEST_F(ProcessFaultTest, ANameThatCannotResolveFailsWithoutAnyPacketLeaving) {
  const std::string url = "https://" + std::string(64, 'a') + ".invalid/files/x.bin";
  const std::string log = dir_ / "strace.log";
  const bool traced = ::access("/usr/bin/strace", X_OK) == 0;
  if (traced) wrapper_ = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=network", "-o", log};
  CliRun run = Run({"get", url, "--dir", saveDir_});
  if (traced && Has(run.err, "strace: ")) {
    // Tracing is not permitted here: the outcome is still checked without it.
    wrapper_.clear();
    run = Run({"get", url, "--dir", saveDir_});
  }
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.out,
            "失败\t" + saveDir_ + "/x.bin\t" + core::GbkToUtf8("不能打开该URL!"_gbk) + "\n");
  EXPECT_FALSE(platform::FileExists(saveDir_ + "/x.bin"));
  if (!wrapper_.empty()) {
    const std::string trace = testutil::ReadWholeFile(log);
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(OutsideAddresses(trace), std::vector<std::string>{}) << trace;
  } else {
    RecordProperty("network_trace", "skipped");
  }
}

}  // namespace
}  // namespace qitong::transfer

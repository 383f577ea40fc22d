// Downloads over several connections against the emulator: each part asks for its own range, the
// file lands byte-exact, and every fault a real server shows (a part dropped, stalled, answered
// with the whole file, ranges refused after the first, a part that never comes) ends in a whole
// file or a failure that keeps every byte fetched, resumed part by part.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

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

constexpr const char* kPartsFileId = "48600001";
constexpr std::int64_t kPartsFileSize = 6000000;
constexpr std::int64_t kPartBytes = kPartsFileSize / 4;  // four parts of 1,500,000 bytes

class PartsDownloadTest : public testutil::DownloadServiceTest {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture("[]",
                                        R"([{"id":"48600001","name":"big.bin","size":6000000},)"
                                        R"({"id":"48600002","name":"exact.bin","size":8388608}])");
  }

  void SetUp() override {
    DownloadServiceTest::SetUp();
    if (HasFatalFailure()) return;
    client_.Switches().DownloadConnections = 4;
    PartsOptions parts;
    parts.minPartBytes = 1024 * 1024;
    parts.partRetries = 2;
    parts.retryDelayMs = 50;
    service_->SetPartsOptions(parts);
  }

  void Queue() {
    downloads_.AppendNumbered(
        WaitingDownload("big.bin", "", emulator_.ShareUrlOfFile(kPartsFileId), "", saveDir_, ""));
  }

  // The Range header of every request for the file, in the order they arrived ("" for none).
  std::vector<std::string> Ranges() const {
    std::vector<std::string> ranges;
    for (const auto& request : emulator_.RequestsTo("/d/" + std::string(kPartsFileId),
                                                    devserver::Host::kDownload)) {
      ranges.push_back(request.Header("Range").value_or(""));
    }
    return ranges;
  }

  static std::string RangeOf(std::int64_t first, std::int64_t last) {
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  }

  std::string Final() const { return saveDir_ + "big.bin"; }
  std::string Partial() const { return testutil::PartialOf(saveDir_, "big.bin"); }
  std::string Record() const { return saveDir_ + RecordNameOf("big.bin"); }
  std::string Expected() const { return devserver::GeneratedContentSha256(kPartsFileId, kPartsFileSize); }

  PartialRecord RecordNow() const {
    PartialRecord record;
    EXPECT_TRUE(DecodePartialRecord(ReadBytes(Record()), record)) << ReadBytes(Record());
    return record;
  }

  void ExpectWholeFile() {
    EXPECT_EQ(downloads_.Count(), 0) << testutil::CellOf(downloads_, 0, DownloadColumn::kProgress);
    ASSERT_EQ(completed_.Count(), 1);
    EXPECT_EQ(Sha256OfFile(Final()), Expected());
    EXPECT_FALSE(platform::FileExists(Partial()));
    EXPECT_FALSE(platform::FileExists(Record()));
  }
};

TEST_F(PartsDownloadTest, AFileComesOverFourConnectionsEachAskingForItsOwnRange) {
  Queue();
  RunToEnd();
  ExpectWholeFile();
  std::vector<std::string> ranges = Ranges();
  // The first connection asks for the whole file and stops at the end of its part.
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front(), "bytes=0-");
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", RangeOf(kPartBytes, 2 * kPartBytes - 1),
                                              RangeOf(2 * kPartBytes, 3 * kPartBytes - 1),
                                              RangeOf(3 * kPartBytes, kPartsFileSize - 1)}));
  EXPECT_EQ(completed_.At(0)->TotalBytes, kPartsFileSize);
  ASSERT_FALSE(ui_.progress.empty());
  EXPECT_EQ(ui_.progress.back().Received, kPartsFileSize);
}

// A file download is the one request that follows a redirect from https to plain http: file
// servers of other sites serve plain HTTP. One connection or four, the file arrives whole.
TEST_F(PartsDownloadTest, ADownloadRedirectedToPlainHttpGoesOn) {
  devserver::Fault away;
  away.status = 302;
  away.extraHeaderLines = {"Location: http://" + emulator_.DownloadHost() + "/f/" + kPartsFileId +
                           "/big.bin"};
  emulator_.SetFault("/d/" + std::string(kPartsFileId), away, devserver::Host::kDownload);
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    emulator_.ClearRequests();
    completed_.Clear();
    platform::DeleteFile(Final());
    client_.Switches().DownloadConnections = connections;
    Queue();
    RunToEnd();
    ExpectWholeFile();
    const auto plain =
        emulator_.RequestsTo("/f/" + std::string(kPartsFileId), devserver::Host::kDownload);
    ASSERT_FALSE(plain.empty());
    for (const auto& request : plain) EXPECT_FALSE(request.tls);
  }
}

TEST_F(PartsDownloadTest, OneConnectionOrASmallFileKeepsThePlainRequest) {
  client_.Switches().DownloadConnections = 1;
  Queue();
  RunToEnd();
  ExpectWholeFile();
  EXPECT_EQ(Ranges(), std::vector<std::string>{""});

  // A file listed below twice the smallest part is asked for as one plain request too.
  client_.Switches().DownloadConnections = 4;
  completed_.Clear();
  ASSERT_TRUE(platform::DeleteFile(Final()));
  emulator_.ClearRequests();
  downloads_.AppendNumbered(
      WaitingDownload("big.bin", "1.2 M", emulator_.ShareUrlOfFile(kPartsFileId), "", saveDir_, ""));
  RunToEnd();
  ExpectWholeFile();
  EXPECT_EQ(Ranges(), std::vector<std::string>{""});
}

// What a server does to one part, and what the download must make of it.
struct PartFault {
  const char* name;
  devserver::Fault fault;
  bool endsWhole;  // the file is fetched again over one connection, without a range
};

void PrintTo(const PartFault& fault, std::ostream* out) { *out << fault.name; }

devserver::Fault Dropped() {
  devserver::Fault fault;
  fault.closeAfterBodyBytes = 100000;
  fault.skip = 2;
  fault.remaining = 1;
  return fault;
}

devserver::Fault Stalled() {
  devserver::Fault fault;
  fault.stallAfterBodyBytes = 100000;
  fault.stallLimitMs = 20000;
  fault.skip = 2;
  fault.remaining = 1;
  return fault;
}

devserver::Fault WholeFileForOneRange() {
  devserver::Fault fault;
  fault.ignoreRange = true;
  fault.skip = 2;
  fault.remaining = 1;
  return fault;
}

devserver::Fault RangesOnlyAtFirst() {
  devserver::Fault fault;
  fault.ignoreRange = true;
  fault.skip = 1;
  return fault;
}

class PartFaultTest : public PartsDownloadTest,
                      public ::testing::WithParamInterface<PartFault> {};

TEST_P(PartFaultTest, EndsWithTheWholeFileByteExact) {
  service_->SetTimeouts(DownloadTimeouts{5000, 400});
  emulator_.SetFault("/d/" + std::string(kPartsFileId), GetParam().fault, devserver::Host::kDownload);
  Queue();
  RunToEnd();
  ExpectWholeFile();
  const std::vector<std::string> ranges = Ranges();
  ASSERT_FALSE(ranges.empty());
  if (GetParam().endsWhole) {
    // The whole file is asked for once, without a range, and no part is asked for again. A part
    // already on its way when the whole file came may still reach the server after that request:
    // each goes on a connection of its own, and the server reads them side by side.
    EXPECT_LE(ranges.size(), 5u);
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), ""), 1) << ::testing::PrintToString(ranges);
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()).size(), ranges.size())
        << ::testing::PrintToString(ranges);
  } else {
    ASSERT_EQ(ranges.size(), 5u);
    // The broken part is asked for again from the bytes it had written, not from its start.
    const std::string& again = ranges.back();
    const bool continues = again == RangeOf(kPartBytes + 100000, 2 * kPartBytes - 1) ||
                           again == RangeOf(2 * kPartBytes + 100000, 3 * kPartBytes - 1) ||
                           again == RangeOf(3 * kPartBytes + 100000, kPartsFileSize - 1);
    EXPECT_TRUE(continues) << again;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PartFaultTest,
    ::testing::Values(PartFault{"dropped", Dropped(), false}, PartFault{"stalled", Stalled(), false},
                      PartFault{"whole_file_for_one_range", WholeFileForOneRange(), true},
                      PartFault{"ranges_only_at_first", RangesOnlyAtFirst(), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartsDownloadTest, APartThatNeverComesFailsTheTaskAndTheNextRunFetchesOnlyWhatIsMissing) {
  client_.Switches().ResumeDownloads = true;
  devserver::Fault refused;
  refused.status = 503;
  refused.skip = 1;
  emulator_.SetFault("/d/" + std::string(kPartsFileId), refused, devserver::Host::kDownload);
  Queue();
  RunToEnd();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->State, ItemState::kFailed);
  EXPECT_EQ(downloads_.At(0)->FailureText, ResultHttpStatus(503));
  // The first part came; each other one was tried again, none more than three times, and one
  // ran out of tries (a part still waiting for its next try when that happened is not sent).
  std::map<std::string, int> tries;
  for (const std::string& range : Ranges()) ++tries[range];
  EXPECT_EQ(tries["bytes=0-"], 1);
  int ranOut = 0;
  for (const std::int64_t start : {kPartBytes, 2 * kPartBytes, 3 * kPartBytes}) {
    const int tried = tries[RangeOf(start, start + kPartBytes - 1)];
    EXPECT_GE(tried, 2) << start;
    EXPECT_LE(tried, 3) << start;
    ranOut += tried == 3;
  }
  EXPECT_GE(ranOut, 1);
  EXPECT_FALSE(platform::FileExists(Final()));
  const PartialRecord kept = RecordNow();
  ASSERT_EQ(kept.Parts.size(), 4u);
  EXPECT_EQ(kept.Parts[0], (FilePart{0, kPartBytes, kPartBytes}));
  EXPECT_EQ(platform::FileSize(Partial()), kPartsFileSize);

  emulator_.ClearFaults();
  emulator_.ClearRequests();
  RunToEnd();
  ExpectWholeFile();
  std::vector<std::string> ranges = Ranges();
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{RangeOf(kPartBytes, 2 * kPartBytes - 1),
                                              RangeOf(2 * kPartBytes, 3 * kPartBytes - 1),
                                              RangeOf(3 * kPartBytes, kPartsFileSize - 1)}));
}

// Stopped while every part is under way, the next start asks each part for exactly the bytes
// the record does not hold, with the validator, and the file is whole.
TEST_F(PartsDownloadTest, AStopKeepsEveryPartAndTheNextStartContinuesEachWhereItWas) {
  client_.Switches().ResumeDownloads = true;
  // Slow enough that each part has written its first megabyte (one buffer) well over a second
  // (one record) before it ends.
  devserver::Fault slow;
  slow.dripBytesPerSecond = 300000;
  emulator_.SetFault("/d/" + std::string(kPartsFileId), slow, devserver::Host::kDownload);
  Queue();
  ASSERT_TRUE(service_->StartDownloads());
  ASSERT_TRUE(testutil::WaitFor([&] {
    PartialRecord record;
    if (!DecodePartialRecord(ReadBytes(Record()), record) || record.Parts.size() != 4) return false;
    return std::all_of(record.Parts.begin(), record.Parts.end(),
                       [](const FilePart& part) { return part.Done > 0; });
  }));
  service_->StopDownloads();
  service_->WaitForRun();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->State, ItemState::kStopped);
  const PartialRecord kept = RecordNow();
  ASSERT_EQ(kept.Parts.size(), 4u);
  EXPECT_FALSE(kept.ETag.empty());
  // Every byte the record counts is the file's own.
  const std::string bytes = ReadBytes(Partial());
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), kPartsFileSize);
  for (const FilePart& part : kept.Parts) {
    EXPECT_EQ(bytes.substr(part.Start, part.Done),
              devserver::GeneratedContent(kPartsFileId, part.Start, part.Done));
  }

  emulator_.ClearFaults();
  emulator_.ClearRequests();
  RunToEnd();
  ExpectWholeFile();
  std::vector<std::string> wanted;
  for (const FilePart& part : kept.Parts) {
    if (part.Left() > 0) wanted.push_back(RangeOf(part.Start + part.Done, part.End - 1));
  }
  std::vector<std::string> ranges = Ranges();
  std::sort(ranges.begin(), ranges.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(ranges, wanted);
  for (const auto& request :
       emulator_.RequestsTo("/d/" + std::string(kPartsFileId), devserver::Host::kDownload)) {
    EXPECT_EQ(request.Header("If-Range"), kept.ETag);
  }
}

// A part split between two connections is listed after the parts that follow it when the
// download stops then: such a record is still this download's, and the next start asks for
// exactly the bytes it lacks.
TEST_F(PartsDownloadTest, ARecordWithPartsOutOfOrderResumesOnlyTheMissingRanges) {
  client_.Switches().ResumeDownloads = true;
  const std::vector<FilePart> parts = {{0, kPartBytes, kPartBytes},
                                       {3 * kPartBytes, kPartsFileSize, 1000},
                                       {kPartBytes, 2 * kPartBytes, 500},
                                       {2 * kPartBytes, 3 * kPartBytes, 0}};
  std::string bytes(kPartsFileSize, '\0');
  for (const FilePart& part : parts) {
    bytes.replace(part.Start, part.Done,
                  devserver::GeneratedContent(kPartsFileId, part.Start, part.Done));
  }
  ASSERT_TRUE(testutil::WriteBytes(Partial(), bytes));
  struct stat info {};
  ASSERT_EQ(::stat(Partial().c_str(), &info), 0);
  PartialRecord record;
  record.Source = emulator_.ShareUrlOfFile(kPartsFileId);
  record.Total = kPartsFileSize;
  record.ETag = testutil::EmulatorETag(kPartsFileId, kPartsFileSize);
  record.Parts = parts;
  const std::string text = SealPartialRecord(record, "big.bin", info.st_ino);
  ASSERT_LT(text.find("part " + std::to_string(3 * kPartBytes)),
            text.find("part " + std::to_string(kPartBytes)));
  ASSERT_TRUE(testutil::WriteBytes(Record(), text));

  Queue();
  RunToEnd();
  ExpectWholeFile();
  std::vector<std::string> ranges = Ranges();
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{RangeOf(kPartBytes + 500, 2 * kPartBytes - 1),
                                              RangeOf(2 * kPartBytes, 3 * kPartBytes - 1),
                                              RangeOf(3 * kPartBytes + 1000, kPartsFileSize - 1)}));
}

// Twice the smallest part (8 MiB with the default of 4 MiB) is enough for two parts.
TEST_F(PartsDownloadTest, AFileOfExactlyEightMebibytesComesInTwoParts) {
  service_->SetPartsOptions(PartsOptions{});
  constexpr std::int64_t kSize = 8 * 1024 * 1024;
  downloads_.AppendNumbered(
      WaitingDownload("exact.bin", "8 MB", emulator_.ShareUrlOfFile("48600002"), "", saveDir_, ""));
  RunToEnd();
  ASSERT_EQ(completed_.Count(), 1);
  EXPECT_EQ(Sha256OfFile(saveDir_ + "exact.bin"),
            devserver::GeneratedContentSha256("48600002", kSize));
  std::vector<std::string> ranges;
  for (const auto& request : emulator_.RequestsTo("/d/48600002", devserver::Host::kDownload)) {
    ranges.push_back(request.Header("Range").value_or(""));
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", RangeOf(kSize / 2, kSize - 1)}));
}

// Every later part is answered with a range of another total (another file's): each fails as
// a wrong range and no byte of it reaches the file.
TEST_F(PartsDownloadTest, APartNamingAnotherTotalFailsAndIsNeverWritten) {
  client_.Switches().ResumeDownloads = true;
  devserver::Fault other;
  other.rangeTotalDelta = 1;
  other.skip = 1;  // the first answer is right
  emulator_.SetFault("/d/" + std::string(kPartsFileId), other, devserver::Host::kDownload);
  Queue();
  RunToEnd();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->FailureText, ResultBadRange());
  const PartialRecord kept = RecordNow();
  const std::string bytes = ReadBytes(Partial());
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), kPartsFileSize);
  for (const FilePart& part : kept.Parts) {
    if (part.Start == 0) continue;  // the first answer's own part
    EXPECT_EQ(part.Done, 0) << part.Start;
    EXPECT_EQ(bytes.substr(part.Start, part.End - part.Start),
              std::string(part.End - part.Start, '\0'))
        << part.Start;
  }
}

// The whole file instead of ranges, shorter than its Content-Length: whether the first answer
// is that one or a later part's answer made the download fetch the whole file again, the item
// fails and nothing is moved to the final name.
TEST_F(PartsDownloadTest, AWholeFileAnswerShorterThanItsLengthFailsTheItem) {
  service_->SetTimeouts(DownloadTimeouts{5000, 2000});
  const struct {
    const char* what;
    int skip;  // answers with ranges before the server ignores them
  } cases[] = {{"first answer", 0}, {"after the first part", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emulator_.ClearFaults();
    devserver::Fault whole;
    whole.ignoreRange = true;
    whole.contentLengthDelta = 1000;
    whole.skip = c.skip;
    emulator_.SetFault("/d/" + std::string(kPartsFileId), whole, devserver::Host::kDownload);
    Queue();
    RunToEnd();
    ASSERT_EQ(downloads_.Count(), 1);
    EXPECT_EQ(downloads_.At(0)->State, ItemState::kFailed);
    EXPECT_EQ(downloads_.At(0)->FailureText, ResultReadError());
    EXPECT_TRUE(completed_.Empty());
    EXPECT_FALSE(platform::FileExists(Final()));
    downloads_.Clear();
  }
}

// A server that names the version of its file only by Last-Modified: a stopped download resumes
// with "If-Range: <that date>", over one connection or in parts.
TEST_F(PartsDownloadTest, AResumeAgainstLastModifiedAloneSendsThatDate) {
  client_.Switches().ResumeDownloads = true;
  const std::string date = "Wed, 21 Oct 2026 07:28:00 GMT";
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    client_.Switches().DownloadConnections = connections;
    emulator_.ClearFaults();
    devserver::Fault dated;
    dated.droppedHeaders = {"ETag"};
    dated.extraHeaderLines = {"Last-Modified: " + date};
    dated.dripBytesPerSecond = 1500000;
    emulator_.SetFault("/d/" + std::string(kPartsFileId), dated, devserver::Host::kDownload);
    Queue();
    ASSERT_TRUE(service_->StartDownloads());
    ASSERT_TRUE(testutil::WaitFor([&] {
      PartialRecord record;
      if (!DecodePartialRecord(ReadBytes(Record()), record)) return false;
      if (record.Parts.empty()) return platform::FileSize(Partial()) > 0;
      return std::any_of(record.Parts.begin(), record.Parts.end(),
                         [](const FilePart& part) { return part.Done > 0; });
    }));
    service_->StopDownloads();
    service_->WaitForRun();
    EXPECT_EQ(RecordNow().LastModified, date);

    dated.dripBytesPerSecond = 0;
    emulator_.ClearFaults();
    emulator_.SetFault("/d/" + std::string(kPartsFileId), dated, devserver::Host::kDownload);
    emulator_.ClearRequests();
    RunToEnd();
    ExpectWholeFile();
    const auto requests =
        emulator_.RequestsTo("/d/" + std::string(kPartsFileId), devserver::Host::kDownload);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.front().Header("Range").value_or(""), "bytes=0-");
    EXPECT_EQ(requests.front().Header("If-Range"), date);
    completed_.Clear();
    ASSERT_TRUE(platform::DeleteFile(Final()));
  }
}

}  // namespace
}  // namespace qitong::transfer

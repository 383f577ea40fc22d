// The parallel, progressive folder listing (ReadFolder, ReadFolderProgressive) against the
// emulator: the same documents and requests as the sequential listing, rows in their final
// order as they arrive, a bounded number of requests under way, and a prompt stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/listing_workers.h"
#include "api/load_folder.h"
#include "core/text.h"
#include "net/abort_token.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string Files(int count, long long firstId, const std::string& prefix) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) json += ",";
    json += R"({"id":")" + std::to_string(firstId + i) + R"(","name":")" + prefix +
            std::to_string(i + 1) + R"(.txt","size":)" + std::to_string(100 + i) + "}";
  }
  return json + "]";
}

// The root: 50 subfolders (descriptions, some with a password) and 1,000 files (56 pages of up
// to 18); beside them folders of 36 files (two full pages), 5 files and none.
std::string LargeFixture() {
  std::string folders = "[";
  for (int i = 0; i < 50; ++i) {
    folders += R"({"id":")" + std::to_string(8000001 + i) + R"(","name":"子文件夹 )" +
               std::to_string(i) + R"(","description":"说明\r\n第 )" + std::to_string(i) +
               R"( 行 it's","password":"p)" + std::to_string(i) + R"(","password_on":)" +
               (i % 3 == 0 ? "true" : "false") + "},";
  }
  folders += R"({"id":"8100001","name":"两整页","files":)" + Files(36, 7100001, "整") + "},";
  folders += R"({"id":"8100002","name":"五个","files":)" + Files(5, 7200001, "五") + "},";
  folders += R"({"id":"8100003","name":"空的"}])";
  return testutil::DemoAccountFixture(folders, Files(1000, 90000000001LL, "资料"));
}

// A request as bytes: its head and its body.
std::vector<std::string> RequestBytes(const std::vector<devserver::RecordedRequest>& requests) {
  std::vector<std::string> bytes;
  for (const auto& request : requests) bytes.push_back(request.rawHead + request.body);
  return bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

bool SameRows(const std::vector<DiskRow>& a, const std::vector<DiskRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Title != b[i].Title || a[i].Icon != b[i].Icon || a[i].Id != b[i].Id) return false;
  }
  return true;
}

class ParallelListingTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override { return LargeFixture(); }

  // Every request of the account host is answered `ms` milliseconds late.
  void DelayEveryRequest(int ms) {
    devserver::Fault slow;
    slow.delayMs = ms;
    emulator_.SetFault("/", slow, devserver::Host::kAccount);
  }

  // The most requests the emulator received within any span of `spanMs`. With every answer
  // `spanMs` late, a connection can bring at most one request per span: this is the number of
  // requests that were under way at once.
  int MostReceivedWithin(int spanMs) const {
    std::vector<Clock::time_point> times;
    for (const auto& request : emulator_.Requests()) times.push_back(request.received);
    std::sort(times.begin(), times.end());
    int most = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < times.size(); ++last) {
      while (times[last] - times[first] >= std::chrono::milliseconds(spanMs)) ++first;
      most = std::max(most, static_cast<int>(last - first + 1));
    }
    return most;
  }
};

// The sequential listing and the parallel one, of the same folders on the same emulator: the
// same documents byte for byte, the same rows and report, and the same requests byte for byte
// (in another order, several under way at once), plus the pages asked beyond the end, which the
// report counts.
TEST_F(ParallelListingTest, EqualsTheSequentialListingRequestForRequest) {
  constexpr int kDelay = 30;
  DelayEveryRequest(kDelay);
  struct Case {
    const char* folderId;
    int mostBeyondEnd;  // file pages the parallel listing may ask after the one that ends it
  } cases[] = {{"-1", kListingWorkers - 1},
               {"8100001", kListingWorkers - 1},
               {"8100002", 0},
               {"8100003", 0}};
  ListingOptions oneByOne;
  oneByOne.MaxInFlight = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderId);
    emulator_.ClearRequests();
    const FolderContent before = client_.ReadFolderProgressive(c.folderId, {}, oneByOne);
    const std::vector<std::string> requestsBefore = RequestBytes(emulator_.Requests());
    emulator_.ClearRequests();
    const FolderContent after = client_.ReadFolder(c.folderId);
    const std::vector<devserver::RecordedRequest> recorded = emulator_.Requests();
    if (std::string(c.folderId) == "-1") {
      EXPECT_GE(MostReceivedWithin(kDelay), 4);
    }

    EXPECT_EQ(after.FolderId, before.FolderId);
    EXPECT_EQ(after.FolderListJson(), before.FolderListJson());
    EXPECT_EQ(after.FileListJson(), before.FileListJson());
    EXPECT_TRUE(SameRows(after.Rows(), before.Rows()));
    EXPECT_EQ(after.Folders.size(), before.Folders.size());
    EXPECT_EQ(after.Files.size(), before.Files.size());
    const ListingReport& a = after.Report;
    const ListingReport& b = before.Report;
    EXPECT_EQ(a.FolderPageStatus, b.FolderPageStatus);
    EXPECT_EQ(a.FolderMarkerFound, b.FolderMarkerFound);
    EXPECT_EQ(a.FolderInfoRequests, b.FolderInfoRequests);
    EXPECT_EQ(a.FolderInfoFailures, b.FolderInfoFailures);
    EXPECT_EQ(a.FilePageRequests, b.FilePageRequests);
    EXPECT_EQ(a.LastFilePageStatus, b.LastFilePageStatus);
    EXPECT_EQ(a.FilesComplete, b.FilesComplete);
    EXPECT_EQ(a.FilesRefused, b.FilesRefused);
    EXPECT_EQ(a.FileEndMessage, b.FileEndMessage);
    EXPECT_TRUE(a.FilesComplete);
    EXPECT_EQ(b.FilePagesBeyondEnd, 0);
    // Pages asked ahead before the paging saw where the folder ends: at most one fewer than the
    // pages asked ahead; none for a folder whose short first page is seen before more are asked.
    EXPECT_LE(a.FilePagesBeyondEnd, c.mostBeyondEnd);

    // The requests beyond the end are the next pages after the one that ended the paging.
    std::vector<devserver::RecordedRequest> same;
    std::vector<std::string> beyond;
    const std::string endPage = "&pg=" + std::to_string(b.FilePageRequests);
    for (const auto& request : recorded) {
      bool extra = false;
      for (int k = 1; k <= c.mostBeyondEnd; ++k) {
        extra = extra || request.body == "task=5&folder_id=" + std::string(c.folderId) +
                                             "&pg=" + std::to_string(b.FilePageRequests + k);
      }
      if (extra) {
        beyond.push_back(request.body);
      } else {
        same.push_back(request);
      }
    }
    EXPECT_EQ(static_cast<int>(beyond.size()), a.FilePagesBeyondEnd);
    EXPECT_EQ(Sorted(RequestBytes(same)), Sorted(requestsBefore));
  }
  // The root's listing really is large: 1 folder page, 50 + 3 details, 57 file pages.
  emulator_.ClearRequests();
  const FolderContent root = client_.ReadFolder("-1");
  EXPECT_EQ(root.Rows().size(), 1053u);
  EXPECT_EQ(emulator_.Requests().size(),
            1u + 53u + 57u + static_cast<unsigned>(root.Report.FilePagesBeyondEnd));
}

// Rows come while the listing runs, in their final order: every folder row once its details and
// those before it are in, then the files page by page; together they are the listing's rows.
TEST_F(ParallelListingTest, RowsArriveInTheirFinalOrderWhileTheListingRuns) {
  DelayEveryRequest(10);
  std::vector<DiskRow> given;
  int calls = 0;
  int callsBeforeTheLastPage = 0;
  bool detailsBeforeRows = true;
  const FolderContent content =
      client_.ReadFolderProgressive("-1", [&](const std::vector<DiskRow>& rows) {
        EXPECT_FALSE(rows.empty());
        ++calls;
        // The folder information requests made so far cover every folder row given.
        std::vector<std::string> asked;
        int filePages = 0;
        for (const std::string& body : DiskBodies()) {
          if (body.rfind("task=18&", 0) == 0) asked.push_back(body.substr(body.rfind('=') + 1));
          if (body.rfind("task=5&", 0) == 0) ++filePages;
        }
        for (const DiskRow& row : rows) {
          if (row.IsFolder() && std::find(asked.begin(), asked.end(), row.Id) == asked.end()) {
            detailsBeforeRows = false;
          }
        }
        if (filePages < 57) ++callsBeforeTheLastPage;
        given.insert(given.end(), rows.begin(), rows.end());
      });
  EXPECT_TRUE(SameRows(given, content.Rows()));
  EXPECT_EQ(given.size(), 1053u);
  EXPECT_TRUE(detailsBeforeRows);
  // Many calls, most of them while pages were still to come.
  EXPECT_GE(calls, 20);
  EXPECT_GE(callsBeforeTheLastPage, 10);

  // The sequential way gives its rows in the same order (folders, then files).
  std::vector<DiskRow> sequential;
  ListingOptions oneByOne;
  oneByOne.MaxInFlight = 1;
  client_.ReadFolderProgressive(
      "-1",
      [&](const std::vector<DiskRow>& rows) {
        sequential.insert(sequential.end(), rows.begin(), rows.end());
      },
      oneByOne);
  EXPECT_TRUE(SameRows(sequential, content.Rows()));

  // The folder rows of ReadFolder's callback come once, when the folder document is complete.
  int folderCalls = 0;
  emulator_.ClearRequests();
  const FolderContent again = client_.ReadFolder("-1", [&](const std::vector<DiskRow>& folders) {
    ++folderCalls;
    EXPECT_EQ(folders.size(), 53u);
    int details = 0;
    for (const std::string& body : DiskBodies()) details += body.rfind("task=18&", 0) == 0;
    EXPECT_EQ(details, 53);
  });
  EXPECT_EQ(folderCalls, 1);
  EXPECT_TRUE(SameRows(again.Rows(), content.Rows()));
}

// At most six requests under way, and at least four when there is work for them.
TEST_F(ParallelListingTest, NoMoreThanSixRequestsAreUnderWay) {
  constexpr int kDelay = 100;
  DelayEveryRequest(kDelay);
  const FolderContent content = client_.ReadFolder("-1");
  ASSERT_EQ(content.Rows().size(), 1053u);
  // Requests received within one delay of each other were under way together. (How long the
  // listing takes is a benchmark's figure, not this test's.)
  const int most = MostReceivedWithin(kDelay);
  EXPECT_LE(most, 6);
  EXPECT_GE(most, 4);

  emulator_.ClearRequests();
  ListingOptions oneByOne;
  oneByOne.MaxInFlight = 1;
  client_.ReadFolderProgressive("8100002", {}, oneByOne);
  EXPECT_EQ(MostReceivedWithin(kDelay), 1);
}

// A lower limit holds as well: with at most two or three requests allowed, no more are under
// way at once, and that many are when there is work for them.
TEST_F(ParallelListingTest, ALowerLimitOfRequestsUnderWayHolds) {
  constexpr int kDelay = 60;
  DelayEveryRequest(kDelay);
  for (const int limit : {2, 3}) {
    SCOPED_TRACE(limit);
    emulator_.ClearRequests();
    ListingOptions options;
    options.MaxInFlight = limit;
    const FolderContent content = client_.ReadFolderProgressive("-1", {}, options);
    ASSERT_EQ(content.Rows().size(), 1053u);
    const int most = MostReceivedWithin(kDelay);
    EXPECT_LE(most, limit);
    EXPECT_EQ(most, limit);
  }
}

// After a full page of 18 files the pages after it are asked together: the second and the third
// file page of a folder of two full pages are under way at the same time.
TEST_F(ParallelListingTest, AfterAFullPageTheNextFilePagesAreUnderWayTogether) {
  constexpr int kDelay = 200;
  DelayEveryRequest(kDelay);
  const FolderContent content = client_.ReadFolderProgressive("8100001", {}, ListingOptions{});
  ASSERT_EQ(content.Rows().size(), 36u);
  std::optional<Clock::time_point> second, third;
  for (const auto& request : emulator_.Requests()) {
    if (request.body == "task=5&folder_id=8100001&pg=2") second = request.received;
    if (request.body == "task=5&folder_id=8100001&pg=3") third = request.received;
  }
  ASSERT_TRUE(second && third);
  // Received within one delay of each other: the one was asked before the other was answered.
  EXPECT_LT(std::chrono::abs(*third - *second), std::chrono::milliseconds(kDelay));
}

// The empty page that ends the paging is answered before the full page asked beside it: once
// the full page comes, no further file page is asked for, the paging having ended.
TEST_F(ParallelListingTest, NoFilePageIsAskedOnceAnEarlierAnsweredEmptyPageEndedThePaging) {
  constexpr int kDelay = 500;
  devserver::Fault slowSecondPage;
  slowSecondPage.delayMs = kDelay;
  slowSecondPage.bodyPrefix = "task=5&folder_id=8100001&pg=2";
  emulator_.SetFault("/doupload.php", slowSecondPage, devserver::Host::kAccount);
  const FolderContent content = client_.ReadFolderProgressive("8100001", {}, ListingOptions{});
  ASSERT_EQ(content.Rows().size(), 36u);
  std::optional<Clock::time_point> secondAsked;
  std::vector<std::pair<std::string, Clock::time_point>> filePages;
  for (const auto& request : emulator_.Requests()) {
    if (request.body.rfind("task=5&", 0) != 0) continue;
    filePages.emplace_back(request.body, request.received);
    if (request.body == "task=5&folder_id=8100001&pg=2") secondAsked = request.received;
  }
  ASSERT_TRUE(secondAsked);
  // Every file page was asked before the slow second page was answered (its delay, less a
  // margin): nothing was asked because of its answer.
  for (const auto& [body, received] : filePages) {
    EXPECT_LT(received - *secondAsked, std::chrono::milliseconds(kDelay - 100)) << body;
  }
}

// An abort from the callback: no further call, and the listing returns at once although the
// requests under way would take seconds; no request starts after it.
TEST_F(ParallelListingTest, AnAbortStopsTheListingAtOnceWithoutLaterRows) {
  struct Case {
    const char* what;
    bool fromCallback;  // else from another thread while the folder page is under way
  } cases[] = {{"from the first rows", true}, {"from another thread", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emulator_.ClearFaults();
    DelayEveryRequest(2000);
    emulator_.ClearRequests();
    net::AbortToken cancel;
    net::ScopedAbortToken scope(&cancel);
    Clock::time_point abortedAt{};
    std::thread aborter;
    int calls = 0;
    if (c.fromCallback) {
      // The first folder row is fast: the folder page and its details come at once, every other
      // request of the disk takes seconds.
      emulator_.ClearFaults();
      devserver::Fault slow;
      slow.delayMs = 2000;
      emulator_.SetFault("/doupload", slow, devserver::Host::kAccount);
      devserver::Fault fast;
      fast.bodyPrefix = "task=18&folder_id=8000001";
      emulator_.SetFault("/doupload.php", fast, devserver::Host::kAccount);
    } else {
      aborter = std::thread([&] {
        emulator_.WaitForRequests(1, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abortedAt = Clock::now();
        cancel.Abort();
      });
    }
    const Clock::time_point start = Clock::now();
    const FolderContent content =
        client_.ReadFolderProgressive("-1", [&](const std::vector<DiskRow>&) {
          ++calls;
          if (c.fromCallback && calls == 1) {
            abortedAt = Clock::now();
            cancel.Abort();
          }
        });
    const long long stopTook =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - abortedAt).count();
    if (aborter.joinable()) aborter.join();
    // Ended before any answer under way (each 2 s late) came: the abort, not the answers, ended
    // the listing.
    EXPECT_LT(stopTook, 1500);
    // The first folder row did not wait for the details of the folders after it (2 s each).
    EXPECT_LT(MillisecondsSince(start), 1900);
    EXPECT_EQ(calls, c.fromCallback ? 1 : 0);
    EXPECT_FALSE(content.Report.FilesComplete);
    // Nothing was asked after the abort: the folder page, the first folder's details and what
    // was under way then (a request sent just before the abort may be recorded a little later).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t requests = emulator_.Requests().size();
    EXPECT_LE(requests, c.fromCallback ? 2u + 5u : 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(emulator_.Requests().size(), requests);
  }
}

}  // namespace
}  // namespace qitong::api

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// A folder of 100,000 files: 5,556 pages of up to 18.
class HugeFolderListingTest : public testutil::EmulatorTestBase {
 protected:
  static constexpr int kFiles = 100000;
  static constexpr long long kFirstId = 60000000001LL;
  std::string Fixture() override {
    return testutil::DemoAccountFixture("[]", Files(kFiles, kFirstId, "文件"));
  }
};

// Listed whole, in the service's order (newest first), entry for entry as the emulator holds
// them, with the rows given while it runs the same as the result's, and the documents made from
// the entries reading back as them.
TEST_F(HugeFolderListingTest, ListsEveryFileOnceInTheServicesOrder) {
  std::vector<DiskRow> given;
  const FolderContent content = client_.ReadFolderProgressive(
      "-1", [&](const std::vector<DiskRow>& rows) { given.insert(given.end(), rows.begin(), rows.end()); });
  ASSERT_EQ(content.Files.size(), static_cast<std::size_t>(kFiles));
  bool inOrder = true;
  for (int j = 0; j < kFiles && inOrder; ++j) {
    const FileEntry& file = content.Files[static_cast<std::size_t>(j)];
    inOrder = file.Id == std::to_string(kFirstId + kFiles - 1 - j) &&
              file.Name == "文件"_gbk + std::to_string(kFiles - j) + ".txt";
  }
  EXPECT_TRUE(inOrder);
  const ListingReport& r = content.Report;
  EXPECT_TRUE(r.FilesComplete);
  EXPECT_EQ(r.FilePageRequests, (kFiles + kFullFilePage - 1) / kFullFilePage + 1);
  EXPECT_LE(r.FilePagesBeyondEnd, kListingWorkers - 1);
  EXPECT_TRUE(SameRows(given, content.Rows()));
  const std::vector<FileEntry> read = FileEntries(content.FileListJson());
  ASSERT_EQ(read.size(), content.Files.size());
  EXPECT_EQ(read.front().Id, content.Files.front().Id);
  EXPECT_EQ(read.back().Name, content.Files.back().Name);
}

}  // namespace
}  // namespace qitong::api

// Faults of the service during a listing: a session that expires between two pages, a page of
// 50 MB (read whole, with memory in proportion) and one past the in-memory cap (refused cleanly).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "api/client.h"
#include "api/folder_listing.h"
#include "api/load_folder.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "net/curl_transfer.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;
using testutil::CliRun;
using testutil::Has;

// Forty files: pages of 18, 18 and 4, then the empty page.
std::string FortyFiles() {
  std::string files = "[";
  for (int i = 1; i <= 40; ++i) {
    files += std::string(i == 1 ? "" : ",") + R"({"id":")" + std::to_string(48500000 + i) +
             R"(","name":"f)" + std::to_string(i) + R"(.txt","content":"x"})";
  }
  return files + "]";
}

class ExpiringSessionTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override { return testutil::DemoAccountFixture("[]", FortyFiles()); }

  // The session ends just before the second file page is handled, once the folder page (asked
  // beside the file pages) has been read.
  void ExpireBeforeTheSecondPage() {
    devserver::Fault expire;
    expire.endSessions = true;
    expire.bodyPrefix = "task=5&folder_id=-1&pg=2";
    expire.awaitHandled = "/mydisk.php";
    expire.remaining = 1;
    emulator_.SetFault("/doupload.php", expire, devserver::Host::kAccount);
  }
};

TEST_F(ExpiringSessionTest, ASessionEndingAfterTheFirstPageIsARefusalNotAShortFolder) {
  ExpireBeforeTheSecondPage();
  const FolderContent content = client_.ReadFolder("-1");
  EXPECT_TRUE(content.Report.FolderMarkerFound);
  EXPECT_EQ(content.Report.FilePageRequests, 2);
  EXPECT_FALSE(content.Report.FilesComplete);
  EXPECT_TRUE(content.Report.FilesRefused);
  EXPECT_EQ(content.Report.FileEndMessage, "登录超时，请重新登录。"_gbk);
  EXPECT_EQ(content.Rows().size(), 18u);  // what was read, for a front end that shows it as such
}

TEST_F(ExpiringSessionTest, TheCommandLineListsNothingAndSaysWhichPageWasRefused) {
  LogIn();
  ASSERT_EQ(Run({"ls"}).code, 0);
  ExpireBeforeTheSecondPage();
  const CliRun run = Run({"ls"});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Has(run.err, "文件列表不完整（第2页）：登录超时，请重新登录。")) << run.err;
}

// The peak resident memory of this process since the last reset, in bytes (0 when unknown).
std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}
std::int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}
// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB and pads every block, so
// resident sizes say nothing about the client's own use of memory there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

// Starts a new peak at the current resident size; false where the kernel does not allow it.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

class HugePageTest : public testutil::EmulatorTestBase {
 protected:
  static devserver::ScriptedAnswer Answer(std::string body) {
    devserver::ScriptedAnswer answer;
    answer.body = std::move(body);
    return answer;
  }

  // A folder page of `size` bytes whose list head and three folders come at its very end.
  static std::string FolderPage(std::size_t size) {
    std::string tail = "<th>文件名/夹</th>";
    for (int i = 1; i <= 3; ++i) {
      tail += "<div><a href=\"mydisk.php?item=files&action=index&folder_id=" + std::to_string(i) +
              "\" onclick=\"folkey(" + std::to_string(i) + ")\">&nbsp;第" + std::to_string(i) +
              "个</a></div>\n";
    }
    std::string page = "<span id=\"f_wringurl\">u/demo</span><div class=\"filler\">";
    page.append(size - page.size() - tail.size() - 6, 'x');
    return page + "</div>" + tail;
  }

  // A first file page of `size` bytes: one long message, then 18 entries; the second is empty.
  static std::string FilePage(std::size_t size) {
    std::string entries;
    for (int i = 0; i < 18; ++i) {
      entries +=
          std::string(i == 0 ? "" : ",") + R"({"icon":"txt","id":")" + std::to_string(900 + i) +
          R"(","name_all":"n)" + std::to_string(i) +
          R"(.txt","name":"n","size":"1 K","time":"2024-01-01","downs":"0","onof":"0","is_des":"0"})";
    }
    const std::string head = R"({"zt":1,"info":")";
    const std::string tail = R"(","text":[)" + entries + "]}";
    return head + std::string(size - head.size() - tail.size(), 'y') + tail;
  }
};

// The file page goes through every stage at once (transfer, conversion, JSON); the folder page
// of 10 MB is FaultsTest's.
TEST_F(HugePageTest, AFilePageOfFiftyMegabytesIsReadWholeWithBoundedMemory) {
  constexpr std::size_t kPage = 50u * 1024 * 1024;
  auto& host = StartScriptedAccountHost();
  host.Script("/mydisk.php", {Answer(FolderPage(64 * 1024))});
  const std::string filePage = FilePage(kPage);
  host.ScriptFunction("/doupload.php", [&filePage](const devserver::RecordedRequest& request, int) {
    if (request.body.rfind("task=5&", 0) != 0) {
      return Answer(R"({"zt":1,"info":{"name":"d","des":"","pwd":"","onof":"0",)"
                    R"("new_url":"https:\/\/s\/b1","is_newd":"https:\/\/s"},"text":""})");
    }
    return Answer(request.body.find("&pg=1") != std::string::npos
                      ? filePage
                      : std::string(R"({"zt":1,"info":"","text":[]})"));
  });

  const bool measured = kResidentSizeMeaningful && ResetPeak();
  const std::int64_t before = ResidentBytes();
  const FolderContent content = client_.ReadFolder("-1");
  const std::int64_t growth = PeakResidentBytes() - before;

  ASSERT_EQ(content.Rows().size(), 21u);
  EXPECT_EQ(content.Rows()[2].Title, "第3个"_gbk);
  EXPECT_EQ(content.Rows()[20].Title, "n17.txt");
  EXPECT_TRUE(content.Report.FolderMarkerFound);
  EXPECT_TRUE(content.Report.FilesComplete);
  EXPECT_EQ(content.Report.FilePageRequests, 2);
  RecordProperty("peak_growth_mb", static_cast<int>(growth >> 20));
  // The page passes through a few whole copies (received, converted, parsed); far more would
  // mean the client holds memory it should have let go, or grows with more than the page.
  if (measured) {
    EXPECT_LT(growth, static_cast<std::int64_t>(8 * kPage)) << (growth >> 20);
  }
}

TEST_F(HugePageTest, APagePastTheInMemoryCapIsRefusedAsNoAnswer) {
  const std::size_t page = static_cast<std::size_t>(net::kMaxMemoryBodyBytes) + 1024 * 1024;
  auto& host = StartScriptedAccountHost();
  host.Script("/mydisk.php", {Answer(FolderPage(page))});
  ListingReport report;
  EXPECT_EQ(ListFolders("-1", client_.Cookie(), &report),
            R"({"user":"","FolderNum":"0","FolderList":[]})");
  EXPECT_EQ(report.FolderPageStatus, 0);
  EXPECT_FALSE(report.FoldersComplete());
}

}  // namespace
}  // namespace qitong::api

// A dead or garbled service: refused connections, error pages, HTML instead of JSON, cut and
// truncated JSON, pages of 10 MB. The api gives its defined empty results and never hangs.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/disk_answer.h"
#include "api/disk_request.h"
#include "api/file_listing.h"
#include "api/file_operations.h"
#include "api/folder_listing.h"
#include "api/folder_operations.h"
#include "api/load_folder.h"
#include "core/json_object.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/transport_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// Runs the client and the listing functions against a demo account of one folder and one file
// while its host is dead, faulty or scripted. A test first breaks the host, then calls the api and
// reads the result together with its report. The listing document is the same for an empty folder
// and for a failure, so the report's statuses, counts and flags carry the difference. Faults are
// set per path: breaking /doupload.php leaves the folder page of /mydisk.php intact.
class FaultsTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(R"([{"id":"5100001","name":"甲"}])",
                                        R"([{"id":"48100001","name":"a.txt","size":3}])");
  }
  // The type defaults to HTML, so a test that means JSON has to say so.
  static devserver::ScriptedAnswer Answer(std::string body, std::string type = "text/html") {
    devserver::ScriptedAnswer answer;
    answer.contentType = std::move(type);
    answer.body = std::move(body);
    return answer;
  }
};

TEST_F(FaultsTest, ARefusedConnectionGivesTheDefinedEmptyResults) {
  // Nothing listens on this port, so a request fails before there is an HTTP status; that is why
  // the statuses below are 0.
  UseAccountHost("127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort()));
  // The message of a failed session check ends with the user name, here "u", so it has to be set
  // first.
  client_.SetUser("u");
  const Result<Session> check = client_.CheckSession();
  ASSERT_FALSE(check);
  EXPECT_EQ(check.Error().Kind, ServiceErrorKind::kNoAnswer);
  EXPECT_EQ(check.Error().Message, "登录失败，cookie过期。u"_gbk);
  EXPECT_EQ(check.Error().HttpStatus, 0);
  const Result<Session> login = client_.Login("demo", "demo1234");
  ASSERT_FALSE(login);
  EXPECT_EQ(login.Error().Kind, ServiceErrorKind::kNoAnswer);
  EXPECT_EQ(login.Error().Message, "用户名或密码错误。"_gbk);
  EXPECT_EQ(login.Error().HttpStatus, 0);
  EXPECT_EQ(client_.Cookie(), "");

  client_.SetCookie("PHPSESSID=1");
  ListingReport report;
  EXPECT_EQ(ListFolders("-1", client_.Cookie(), &report),
            R"({"user":"","FolderNum":"0","FolderList":[]})");
  EXPECT_EQ(report.FolderPageStatus, 0);
  EXPECT_EQ(ListFiles("-1", client_.Cookie(), &report), R"({"FileNum":"0","FileList":[]})");
  // The first failed page ends the paging without a second try, and only FilesComplete tells this
  // "0 files" from a folder that is really empty.
  EXPECT_EQ(report.FilePageRequests, 1);
  EXPECT_EQ(report.LastFilePageStatus, 0);
  EXPECT_FALSE(report.FilesComplete);
  for (const ServiceError& error :
       {client_.FileInfo("1").Error(), client_.CreateFolder("-1", "a", "").Error(),
        client_.MoveFile("1", "2").Error()}) {
    EXPECT_EQ(error.Kind, ServiceErrorKind::kNoAnswer);
    EXPECT_EQ(error.Answer, "");
    EXPECT_EQ(error.HttpStatus, 0);
  }
  client_.Logout();  // ignores the failure; the local part still happens
  // The fallback "missing" would show up if the key were absent; the empty text shows that it is
  // there and was emptied.
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "");
}

TEST_F(FaultsTest, HtmlInsteadOfJsonEndsThePagingAndParsesToNothing) {
  devserver::Fault fault;
  fault.htmlErrorPage = true;
  emulator_.SetFault("/doupload.php", fault, devserver::Host::kAccount);
  const FolderContent content = client_.ReadFolder("-1");
  ASSERT_EQ(content.Rows().size(), 1u);  // the folder row from the page, nothing else
  EXPECT_EQ(content.Rows()[0].Id, "5100001");
  EXPECT_EQ(content.Report.FolderInfoFailures, 1);
  EXPECT_FALSE(content.Report.FilesComplete);
  EXPECT_EQ(content.Report.FileEndMessage, "服务器返回的内容无法识别"_gbk);
  EXPECT_EQ(content.Report.FilePageRequests, 1);
  const DiskAnswer answer = ParseUnescapedAnswer(GetFileInfo("48100001", client_.Cookie()));
  EXPECT_FALSE(answer.Parsed);
  EXPECT_EQ(AnswerStatus(answer.Doc), "");
  const Result<FileDetails> info = client_.FileInfo("48100001");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.Error().Kind, ServiceErrorKind::kNotUnderstood);
  EXPECT_EQ(info.Error().HttpStatus, 200);
  EXPECT_NE(info.Error().Answer.find("<"), std::string::npos);
}

TEST_F(FaultsTest, AnExpiredSessionIsARefusalNotAnEmptyFolder) {
  emulator_.EndAllSessions();
  const FolderContent content = client_.ReadFolder("-1");
  EXPECT_TRUE(content.Rows().empty());
  EXPECT_EQ(content.Report.FolderPageStatus, 200);
  EXPECT_FALSE(content.Report.FolderMarkerFound);
  EXPECT_TRUE(content.Report.FilesRefused);
  EXPECT_FALSE(content.Report.FileEndMessage.empty());
}

TEST_F(FaultsTest, AnErrorStatusPageListsNothing) {
  devserver::Fault fault;
  fault.status = 500;
  emulator_.SetFault("/mydisk.php", fault, devserver::Host::kAccount);
  ListingReport report;
  EXPECT_EQ(ListFolders("-1", client_.Cookie(), &report),
            R"({"user":"","FolderNum":"0","FolderList":[]})");
  EXPECT_EQ(report.FolderPageStatus, 500);
  EXPECT_FALSE(report.FolderMarkerFound);
}

TEST_F(FaultsTest, AnAnswerCutOffMidBodyIsNoAnswer) {
  devserver::Fault fault;
  fault.closeAfterBodyBytes = 12;
  // The announced length is 100 bytes more than the body, and the connection closes after 12
  // bytes, so the client can tell that the body is cut.
  fault.contentLengthDelta = 100;
  emulator_.SetFault("/doupload.php", fault, devserver::Host::kAccount);
  ListingReport report;
  EXPECT_EQ(ListFiles("-1", client_.Cookie(), &report), R"({"FileNum":"0","FileList":[]})");
  EXPECT_FALSE(report.FilesComplete);
  Reply reply;
  // Starts at a value that no answer has, so that the 0 below proves that the call wrote the
  // status.
  reply.Status = -1;
  EXPECT_EQ(GetFolderInfo("5100001", client_.Cookie(), &reply), "");
  EXPECT_EQ(reply.Status, 0);
  const Result<FolderDetails> info = client_.FolderInfo("5100001");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.Error().Kind, ServiceErrorKind::kNoAnswer);
}

TEST_F(FaultsTest, TruncatedJsonIsNotAPage) {
  auto& host = StartScriptedAccountHost();
  // The HTTP answer itself is complete; only its JSON stops inside a member name. The readable
  // "zt":1 at its start must not make it count as an accepted page.
  host.Script("/doupload.php",
              {Answer(R"({"zt":1,"info":"","text":[{"id":"1","name_all":"a.txt","si)",
                      "application/json")});
  ListingReport report;
  EXPECT_EQ(ListFiles("-1", client_.Cookie(), &report), R"({"FileNum":"0","FileList":[]})");
  EXPECT_EQ(report.FileEndMessage, "服务器返回的内容无法识别"_gbk);
  EXPECT_FALSE(ParseUnescapedAnswer(GetFileInfo("1", client_.Cookie())).Parsed);
}

TEST_F(FaultsTest, PagesOfTenMegabytesAreReadToTheEnd) {
  auto& host = StartScriptedAccountHost();
  std::string page = "<span id=\"f_wringurl\">u/demo</span>";
  while (page.size() < 10u * 1024 * 1024) {
    page +=
        "<div class=\"ad\"><a href=\"mydisk.php?item=files&action=index&x\">&nbsp;x</a></div>\n";
  }
  page += "<th>文件名/夹</th>";
  for (int i = 1; i <= 3; ++i) {
    page += "<div><a href=\"mydisk.php?item=files&action=index&folder_id=" + std::to_string(i) +
            "\" onclick=\"folkey(" + std::to_string(i) + ")\">&nbsp;第" + std::to_string(i) +
            "个</a></div>\n";
  }
  host.Script("/mydisk.php", {Answer(page)});
  // The file page: 10 MB that are no JSON at all; the folder information: HTML.
  host.ScriptFunction("/doupload.php", [](const devserver::RecordedRequest& request, int) {
    return request.body.rfind("task=5&", 0) == 0
               ? Answer(std::string(10u * 1024 * 1024, '{'), "application/json")
               : Answer("<html>busy</html>");
  });

  const FolderContent content = client_.ReadFolder("-1");
  ASSERT_EQ(content.Rows().size(), 3u);
  EXPECT_EQ(content.Rows()[2].Title, "第3个"_gbk);
  EXPECT_EQ(content.Rows()[2].Id, "3");
  EXPECT_EQ(content.Report.FolderInfoFailures, 3);
  EXPECT_FALSE(content.Report.FilesComplete);
  EXPECT_FALSE(content.Report.FilesRefused);
}

}  // namespace
}  // namespace qitong::api

// Integration tests of the share-text parser over real HTTPS on loopback: scripted share pages,
// folder listings and plain addresses; progress callback and cancel.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/abort_token.h"
#include "share/task_text.h"
#include "tests/integration/share_test_support.h"

namespace qitong::share {
namespace {

using testutil::G;
using testutil::Html;
using testutil::JsonAnswer;
using testutil::Redirect;
using testutil::Targets;
using testutil::U8;

// A row as UTF-8 texts, for readable comparisons.
struct Row {
  std::string name, type, size, shareLink, password, directLink;
  std::string failure = {};  // empty for a usable row
  bool checked = true;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{" << r.name << " | " << r.type << " | " << r.size << " | " << r.shareLink << " | "
             << r.password << " | " << r.directLink << " | " << r.failure << " | " << r.checked
             << "}";
}

std::vector<Row> Utf8Rows(const std::vector<TaskRow>& rows) {
  std::vector<Row> out;
  for (const TaskRow& r : rows) {
    out.push_back({U8(r.Name), U8(r.Type), U8(r.Size), U8(r.ShareLink), U8(r.Password),
                   U8(r.DirectLink), U8(r.FailureText), r.Checked});
  }
  return out;
}

class ShareParseTest : public testutil::ShareTestBase {
 protected:
  void SetUp() override {
    testutil::ShareTestBase::SetUp();
    if (HasFatalFailure()) return;
    host_ = &StartScriptedShareHost();
  }

  // A file share whose page has a download frame: "/i<code>", "/fn<code>", "/a<code>.php".
  void ScriptFramedFile(const std::string& code, const std::string& title,
                        const std::string& size) {
    host_->Script("/i" + code,
                  {Html("<title>" + title + " - 栖桐云</title><span>文件大小：</span>" + size +
                        "<br><iframe src=\"/fn" + code + "\"></iframe>")});
    host_->Script("/fn" + code, {Html("url : '/a" + code + ".php', data : { 'action':'down'," +
                                      "'sign':'S" + code + "' }")});
    ScriptAnswer(code, title);
  }

  // A password-protected file share: "/i<code>" without frame, "/a<code>.php".
  void ScriptPasswordFile(const std::string& code, const std::string& inf,
                          const std::string& size) {
    host_->Script("/i" + code, {Html("<div>大小：" + size + "</div><script>url : '/a" + code +
                                     ".php', data : 'action=down&sign=P" + code + "&p='+pwd")});
    ScriptAnswer(code, inf);
  }

  // The script answer of "/a<code>.php" and the probe "/file/<code>" leading to "/d/<code>".
  void ScriptAnswer(const std::string& code, const std::string& inf) {
    host_->Script("/a" + code + ".php",
                  {JsonAnswer(R"({"zt":1,"dom":"https://)" + shareHost_ + R"(","url":")" + code +
                              R"(","inf":")" + testutil::JsonEscaped(inf) + R"("})")});
    host_->Script("/file/" + code, {Redirect(Direct(code))});
  }

  std::string Direct(const std::string& code) const { return ScriptedUrl("/d/" + code); }

  devserver::ScriptedHost* host_ = nullptr;
};

TEST_F(ShareParseTest, AMixedTextGivesTheRowsInOrder) {
  ScriptFramedFile("one", "报告.pdf", "1.5 MB");
  ScriptPasswordFile("two", "秘密.zip", "20 KB");
  // The folder share: its page with the listing fields, and one listing page.
  host_->Script("/bfolder", {Html("<script>var pgs =1;\nvar ibt = 'tkey';\nvar ibk = 'kkey';\n"
                                  "$.ajax({ url : '/filemoreajax.php', data : { 'lx':2, "
                                  "'fid':1234, 'uid':'5678', 'pg':pgs, 'rep':'0', 't':ibt, "
                                  "'k':ibk, 'up':1, 'ls':1, 'pwd':pwd }});</script>")});
  host_->Script("/filemoreajax.php",
                {JsonAnswer(R"({"zt":1,"info":"sucess","text":[)"
                            R"({"id":"ilist1","name_all":"数据.tar.gz.ke","size":"3.0 M"},)"
                            R"({"id":"ilist2","name_all":"b.*.ke","size":"4 K"}]})")});
  ScriptPasswordFile("list1", "x", "3.0 M");
  ScriptFramedFile("list2", "b.*.ke", "4 K");
  // Plain addresses: named by the server, by the address, by the clock.
  devserver::ScriptedAnswer attachment = Html("bytes");
  attachment.extraHeaderLines = {"Content-Disposition: attachment; filename=\"季度报告.xlsx\""};
  host_->Script("/attach/1", {attachment});
  host_->Script("/dl/", {Html("bytes")});
  host_->Script("/dir/", {Html("bytes")});

  const std::string text = ScriptedUrl("/ione") + "\r\n" + ScriptedUrl("/itwo") + "\r\n" +
                           G("密码:1234") + "\r\n\r\n" + ScriptedUrl("/bfolder") + G("密码:fp") +
                           "\r\n" + ScriptedUrl("/attach/1") + "\n" + ScriptedUrl("/dl/a.zip?x=1") +
                           "\r\n" + ScriptedUrl("/dir/?q=1") + "\r\n";
  std::vector<TaskRow> reported;
  const std::vector<TaskRow> rows =  // the ".ke" rule on
      ParseTaskText(text, true, [&](const TaskRow& row) { reported.push_back(row); });

  const std::string host = shareHost_;
  ASSERT_EQ(rows.size(), 7u);
  const std::vector<Row> expected = {
      {"报告.pdf", ".pdf", "1.5 MB", ScriptedUrl("/ione"), "", Direct("one")},
      // The second file does not inherit the first file's name: its own answer names it.
      {"秘密.zip", ".zip", "20 KB", ScriptedUrl("/itwo"), "1234", Direct("two")},
      {"数据.tar.gz", ".gz", "3.0 M", "https://" + host + "/ilist1", "", Direct("list1")},
      {"b", "", "4 K", "https://" + host + "/ilist2", "", Direct("list2")},
      {"季度报告.xlsx", ".xlsx", "未知", "", "", ScriptedUrl("/attach/1")},
      {"a.zip", ".zip", "未知", "", "", ScriptedUrl("/dl/a.zip?x=1")},
  };
  const std::vector<Row> got = Utf8Rows(rows);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  // The last one is named from the clock.
  EXPECT_EQ(got[6].name.rfind("未知文件", 0), 0u);
  EXPECT_EQ(got[6].name.size(), std::string("未知文件").size() + 13);
  EXPECT_EQ(Utf8Rows(reported), got);

  // The listing request: the page's values, the password, and the folder link as "Referer".
  const auto listing = host_->RequestsTo("/filemoreajax.php");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].body, "lx=2&fid=1234&uid=5678&pg=1&rep=0&t=tkey&k=kkey&up=1&ls=1&pwd=fp");
  EXPECT_EQ(listing[0].Header("Referer").value_or(""), ScriptedUrl("/bfolder"));
  EXPECT_EQ(listing[0].Header("User-Agent").value_or(""), testutil::kShareAgent);
  // Files of the folder share are resolved without password, over their "https://" link.
  const auto listed = host_->RequestsTo("/alist1.php");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].body, "action=down&sign=Plist1&p=");
  ASSERT_EQ(host_->RequestsTo("/ilist1").size(), 1u);
  EXPECT_TRUE(host_->RequestsTo("/ilist1")[0].tls);
  // The password travels with its own file only.
  EXPECT_EQ(host_->RequestsTo("/atwo.php")[0].body, "action=down&sign=Ptwo&p=1234");
  EXPECT_EQ(host_->RequestsTo("/aone.php")[0].body, "action=down&sign=Sone&p=");
  // A plain address costs exactly one request, whose body is not wanted.
  EXPECT_EQ(Targets(host_->RequestsTo("/dl/")), std::vector<std::string>{"GET /dl/a.zip?x=1"});
}

TEST_F(ShareParseTest, LinkAndPasswordOnOneLineOrTwo) {
  ScriptPasswordFile("pw", "p.txt", "1 KB");
  for (const std::string& text :
       {ScriptedUrl("/ipw") + G("密码:ab12"), ScriptedUrl("/ipw") + "\r\n" + G("密码:ab12"),
        ScriptedUrl("/ipw") + "\n" + G("密码:ab12\n"),
        ScriptedUrl("/ipw") + G(" 密码\r\n：ab12")}) {
    host_->ClearRequests();
    const auto rows = Utf8Rows(ParseTaskText(text, false));
    ASSERT_EQ(rows.size(), 1u) << U8(text);
    // The space before "密码" is not part of the link.
    EXPECT_EQ(rows[0].shareLink, ScriptedUrl("/ipw"));
    EXPECT_EQ(rows[0].password, "ab12");
    EXPECT_EQ(rows[0].directLink, Direct("pw"));
    EXPECT_EQ(host_->RequestsTo("/apw.php").at(0).body, "action=down&sign=Ppw&p=ab12");
  }
}

TEST_F(ShareParseTest, EmptyTextGivesNoRowsAndNoRequests) {
  for (const char* text : {"", "\r\n", "\r\n\r\n\n"}) {
    EXPECT_TRUE(ParseTaskText(text, false).empty());
  }
  EXPECT_TRUE(host_->Requests().empty());
}

// Share messages as people paste them: words around the links, other password markers, several
// links in a line; a chat line gives no row.
TEST_F(ShareParseTest, PastedMessagesGiveTheRowsOfTheirLinks) {
  ScriptFramedFile("one", "报告.pdf", "1.5 MB");
  ScriptPasswordFile("pw", "秘密.zip", "20 KB");
  const Row one = {"报告.pdf", ".pdf", "1.5 MB", ScriptedUrl("/ione"), "", Direct("one")};
  auto pw = [&](const std::string& password) {
    return Row{"秘密.zip", ".zip", "20 KB", ScriptedUrl("/ipw"), password, Direct("pw")};
  };
  struct Case {
    std::string text;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {G("给你分享几个文件："), {}},
      {ScriptedUrl("/ipw") + G(" 密码:pw9"), {pw("pw9")}},
      {G("大文件 ") + ScriptedUrl("/ione"), {one}},
      {ScriptedUrl("/ione") + G(" 密码:"), {one}},
      {G("链接：") + ScriptedUrl("/ipw") + G(" 提取码：x7k2 复制这段内容后打开"), {pw("x7k2")}},
      {G("给你分享几个文件：\r\n") + ScriptedUrl("/ione") + " " + ScriptedUrl("/ipw") +
           G("\r\n访问码=77aa"),
       {one, pw("77aa")}},
      {ScriptedUrl("/ipw?pwd=k3k3"), {pw("k3k3")}},
  };
  for (const Case& c : cases) {
    host_->ClearRequests();
    EXPECT_EQ(Utf8Rows(ParseTaskText(c.text, false)), c.rows) << U8(c.text);
    // The password reaches the service with its own file only.
    for (const Row& row : c.rows) {
      if (row.password.empty()) continue;
      ASSERT_EQ(host_->RequestsTo("/apw.php").size(), 1u) << U8(c.text);
      EXPECT_EQ(host_->RequestsTo("/apw.php")[0].body, "action=down&sign=Ppw&p=" + row.password);
    }
  }
}

// A link that fails is listed, unticked, with what the list says of it; a probe that gives no
// address leaves its row usable (the download resolves it again).
TEST_F(ShareParseTest, AFailedLinkGivesARowThatSaysWhy) {
  host_->Script("/igone", {Html("<html>文件取消分享了</html>")});
  ScriptPasswordFile("pw", "p.txt", "1 KB");
  host_->Script("/apw.php", {JsonAnswer(testutil::JsonEscaped(R"({"zt":0,"inf":"密码不正确"})"))});
  host_->Script("/isilent", {Html("")});
  ScriptFramedFile("probe", "a.bin", "2 KB");
  host_->Script("/file/probe", {Html("no redirect")});
  // Folders: a page without listing, and a listing that refuses the password.
  host_->Script("/bempty", {Html("<html>文件夹取消分享了</html>")});
  host_->Script("/bpw", {Html("<div class=\"user-title\">资料</div><script>var pgs =1;\n"
                              "$.ajax({ url : '/filemoreajax.php', data : { 'lx':2, 'fid':1, "
                              "'uid':'2', 'pg':pgs, 'rep':'0', 't':a, 'k':b, 'up':1, 'ls':1, "
                              "'pwd':pwd }});</script>")});
  host_->Script("/filemoreajax.php",
                {JsonAnswer(testutil::JsonEscaped(R"({"zt":3,"info":"密码不正确","text":null})"))});

  const std::string text = ScriptedUrl("/igone") + "\r\n" + ScriptedUrl("/bempty") + "\r\n" +
                           ScriptedUrl("/ipw") + G("密码:bad") + "\r\n" + ScriptedUrl("/isilent") +
                           "\r\n" + ScriptedUrl("/iprobe") + "\r\n" + ScriptedUrl("/bpw") +
                           G(" 密码:no");
  const auto rows = Utf8Rows(ParseTaskText(text, false));
  const std::vector<Row> expected = {
      {"", "", "", ScriptedUrl("/igone"), "", "", "链接已失效", false},
      {"", "", "", ScriptedUrl("/bempty"), "", "", "链接已失效", false},
      // The name is the service's reason, as the resolver leaves it.
      {"密码不正确", "", "1 KB", ScriptedUrl("/ipw"), "bad", "", "密码不正确", false},
      {"", "", "", ScriptedUrl("/isilent"), "", "", "分享页面无应答", false},
      {"a.bin", ".bin", "2 KB", ScriptedUrl("/iprobe"), "", "", "", true},
      {"资料", "", "", ScriptedUrl("/bpw"), "no", "", "密码不正确", false},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
  EXPECT_EQ(host_->RequestsTo("/bempty").size(), 1u);
  ASSERT_EQ(host_->RequestsTo("/filemoreajax.php").size(), 1u);
  EXPECT_TRUE(host_->RequestsTo("/filemoreajax.php")[0].body.ends_with("&pwd=no"));
}

TEST_F(ShareParseTest, CancelFromTheRowCallbackStopsBeforeTheNextRequest) {
  for (const char* path : {"/p1/a.bin", "/p2/b.bin", "/p3/c.bin"}) host_->Script(path, {Html("x")});
  net::AbortToken cancel;
  const std::string text = ScriptedUrl("/p1/a.bin") + "\r\n" + ScriptedUrl("/p2/b.bin") + "\r\n" +
                           ScriptedUrl("/p3/c.bin");
  int reported = 0;
  const auto rows = ParseTaskText(
      text, false,
      [&](const TaskRow&) {
        ++reported;
        cancel.Abort();
      },
      &cancel);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(host_->Requests().size(), 1u);
}

TEST_F(ShareParseTest, CancelEndsARequestInFlight) {
  devserver::ScriptedAnswer slow = Html("<html></html>");
  slow.fault.delayMs = 60000;
  host_->Script("/islow", {slow});
  net::AbortToken cancel;
  std::thread canceller([&] {
    // Pull the token once the share page's request has arrived and hangs.
    for (int i = 0; i < 1000 && host_->Requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.Abort();
  });
  const auto rows =
      ParseTaskText(ScriptedUrl("/islow") + "\r\n" + ScriptedUrl("/x/y.bin"), false, {}, &cancel);
  canceller.join();
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Targets(host_->Requests()), std::vector<std::string>{"GET /islow"});
}

class ShareParseNamedHostTest : public ShareParseTest {
 protected:
  void SetUp() override {
    testutil::ShareTestBase::SetUp();
    if (HasFatalFailure()) return;
    host_ = &StartScriptedShareHost("localhost");
  }
};

TEST_F(ShareParseNamedHostTest, TheShareDomainIsRecognisedInAnyLetterCase) {
  ScriptPasswordFile("up", "u.txt", "1 KB");
  host_->Script("/IUP", {Html("<div>大小：1 KB</div>url : '/aup.php', data : 'action=down&p='")});
  std::string upper = ScriptedUrl("/IUP");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string mixed = "https://LocalHost" + shareHost_.substr(shareHost_.find(':')) + "/iup";
  const auto rows = Utf8Rows(ParseTaskText(upper + "\r\n" + mixed, false));
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) {
    EXPECT_EQ(row.size, "1 KB");  // resolved as file shares, not named as plain addresses
    EXPECT_EQ(row.directLink, Direct("up"));
  }
}

}  // namespace
}  // namespace qitong::share

// Integration tests of the direct-link resolver over real HTTPS on loopback: scripted share
// pages for the exact requests and the hostile answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "share/direct_link.h"
#include "tests/integration/share_test_support.h"

namespace qitong::share {
namespace {

using devserver::RecordedRequest;
using testutil::G;
using testutil::Html;
using testutil::JsonAnswer;
using testutil::Redirect;
using testutil::Targets;
using testutil::U8;

constexpr const char* kProbeAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";

// A file share page with a download frame, as the service writes it (UTF-8).
std::string FramedPage(const std::string& title, const std::string& size,
                       const std::string& frame) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         " - 栖桐云</title></head><body><div class=\"n_box\"><div class=\"n_file\">"
         "<span class=\"p7\">文件大小：</span>" +
         size + "<br><span class=\"p7\">上传时间：</span>3 天前<br></div>" +
         "<iframe class=\"ifr2\" name=\"1\" src=\"/fn" + frame +
         "\" frameborder=\"0\" scrolling=\"no\"></iframe></div></body></html>";
}

// The frame page with its script request.
std::string FramePage(const std::string& scriptPath, const std::string& action,
                      const std::string& sign) {
  return "<html><body><script type=\"text/javascript\">\nvar ajaxdata = '?ctdf';\n"
         "$.ajax({\n type : 'post',\n url : '" +
         scriptPath + "',\n data : { 'action':'" + action + "','signs':ajaxdata,'sign':'" + sign +
         "','websign':'','websignkey':'bL6c','ses':2,'ve':1 },\n dataType : 'json'});\n"
         "</script></body></html>";
}

// A password-protected file's share page: no frame, the script's form ends at "&p=".
std::string PasswordPage(const std::string& size, const std::string& form,
                         const std::string& scriptPath) {
  return "<html><head><title>文件</title></head><body><div class=\"n_filesize\">大小：" + size +
         "</div><input id=\"pwd\" type=\"password\"><script>\nfunction down_p(){\n"
         "var pwd = document.getElementById('pwd').value;\n$.ajax({\n type : 'post',\n url : '" +
         scriptPath + "',\n data : '" + form + "'+pwd,\n dataType : 'json'});}\n</script>" +
         "</body></html>";
}

class ShareResolverTest : public testutil::ShareTestBase {
 protected:
  void SetUp() override {
    testutil::ShareTestBase::SetUp();
    if (HasFatalFailure()) return;
    host_ = &StartScriptedShareHost();
  }

  // The script answer of success whose probe leads to this host's "/file/" + url.
  std::string Success(const std::string& url, const std::string& inf) {
    return R"({"zt":1,"dom":"https://)" + shareHost_ + R"(","url":")" + url + R"(","inf":")" +
           testutil::JsonEscaped(inf) + R"("})";
  }

  devserver::ScriptedHost* host_ = nullptr;
};

TEST_F(ShareResolverTest, FramedPageFillsTheNameAndWalksTheWholeChain) {
  host_->Script("/iframed", {Html(FramedPage("报告.pdf", "1.5 MB", "?ABCD_12"))});
  host_->Script("/fn", {Html(FramePage("/ajaxm.php", "downprocess", "s+g/1="))});
  host_->Script("/ajaxm.php", {JsonAnswer(Success("?dl=abc", "报告.pdf"))});
  host_->Script("/file/", {Redirect(ScriptedUrl("/direct/abc?e=1"))});

  const std::string shareUrl = ScriptedUrl("/iframed");
  std::string name = G("调用者的名字"), size, errorText = "untouched";
  const std::string link = ResolveDirectLink(shareUrl, "", name, size, errorText);

  EXPECT_EQ(link, ScriptedUrl("/direct/abc?e=1"));
  EXPECT_EQ(U8(name), "报告.pdf");  // the title wins over the caller's name
  EXPECT_EQ(U8(size), "1.5 MB");
  EXPECT_EQ(errorText, "untouched");

  const std::vector<RecordedRequest> requests = host_->Requests();
  ASSERT_EQ(Targets(requests), (std::vector<std::string>{"GET /iframed", "GET /fn?ABCD_12",
                                                         "POST /ajaxm.php", "GET /file/?dl=abc"}));
  for (int i = 0; i < 3; ++i) {
    const RecordedRequest& r = requests[i];
    EXPECT_EQ(r.Header("User-Agent").value_or(""), testutil::kShareAgent) << i;
    // The script request still names the share link, not the frame page.
    EXPECT_EQ(r.Header("Referer").value_or(""), shareUrl) << i;
    EXPECT_EQ(r.Header("Accept").value_or(""), "*/*") << i;
    EXPECT_EQ(r.Header("Accept-Language").value_or(""), "zh-cn") << i;
    EXPECT_FALSE(r.Header("Cookie").has_value()) << i;
  }
  EXPECT_EQ(requests[2].Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  // Page values travel percent-encoded, as a browser sends them.
  EXPECT_EQ(requests[2].body, "action=downprocess&sign=s%2Bg%2F1%3D&p=");

  // The probe sends exactly its four lines, in order, besides Host.
  std::vector<std::string> probeLines;
  for (const std::string& line : requests[3].headerLines) {
    if (line.rfind("Host:", 0) != 0) probeLines.push_back(line);
  }
  EXPECT_EQ(probeLines, (std::vector<std::string>{
                            std::string("User-Agent: ") + kProbeAgent, "Accept-Language: zh-cn",
                            "Connection: Keep-Alive",
                            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                            "application/x-shockwave-flash, application/x-silverlight, */*"}));
}

TEST_F(ShareResolverTest, PasswordPageKeepsTheCallersNameAndSendsThePassword) {
  host_->Script(
      "/ipw",
      {Html(PasswordPage("2.0 MB", "action=downprocess&sign=xyz&p=", "/ajaxm.php?file=77"))});
  host_->Script("/ajaxm.php", {JsonAnswer(Success("?dl=pw", "秘密.zip"))});
  host_->Script("/file/", {Redirect(ScriptedUrl("/direct/pw"))});

  std::string name = G("我的名字.zip"), size, errorText;
  const std::string link =
      ResolveDirectLink(ScriptedUrl("/ipw"), G("a&b+c 密"), name, size, errorText);
  EXPECT_EQ(link, ScriptedUrl("/direct/pw"));
  EXPECT_EQ(U8(name), "我的名字.zip");
  EXPECT_EQ(U8(size), "2.0 MB");
  EXPECT_EQ(errorText, "");

  const auto requests = host_->Requests();
  ASSERT_EQ(Targets(requests),
            (std::vector<std::string>{"GET /ipw", "POST /ajaxm.php?file=77", "GET /file/?dl=pw"}));
  // The page's form as it stands, then the password percent-encoded as UTF-8.
  EXPECT_EQ(requests[1].body, "action=downprocess&sign=xyz&p=a%26b%2Bc%20%E5%AF%86");
  EXPECT_EQ(requests[1].Header("Referer").value_or(""), ScriptedUrl("/ipw"));

  // With an empty name on entry the answer's "inf" fills it.
  std::string emptyName;
  ResolveDirectLink(ScriptedUrl("/ipw"), "x", emptyName, size, errorText);
  EXPECT_EQ(U8(emptyName), "秘密.zip");
}

TEST_F(ShareResolverTest, WrongPasswordGivesTheThirdLevelTextAndTheReasonAsName) {
  host_->Script("/ipw",
                {Html(PasswordPage("2.0 MB", "action=downprocess&sign=xyz&p=", "/ajaxm.php"))});
  host_->Script("/ajaxm.php",
                {JsonAnswer(testutil::JsonEscaped(R"({"zt":0,"inf":"密码不正确"})"))});

  std::string name, size, errorText;
  EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/ipw"), "bad", name, size, errorText), "");
  EXPECT_EQ(U8(errorText), "获取失败：获取三级跳转链接为空！\r\n密码不正确");
  EXPECT_EQ(U8(name), "密码不正确");
  EXPECT_EQ(U8(size), "2.0 MB");
  EXPECT_TRUE(host_->RequestsTo("/file/").empty());

  // A passed name stays.
  std::string kept = G("原名.txt");
  ResolveDirectLink(ScriptedUrl("/ipw"), "bad", kept, size, errorText);
  EXPECT_EQ(U8(kept), "原名.txt");
}

TEST_F(ShareResolverTest, PagesWithoutScriptPathFailAtTheSecondLevel) {
  struct Case {
    const char* what;
    std::string page;
    size_t requests;   // requests made before giving up
    const char* size;  // the size text the page gave
  };
  const std::vector<Case> cases = {
      {"no file page", "<html><body>文件取消分享了</body></html>", 1, ""},
      {"empty answer", "", 1, ""},
      {"frame page without script path", FramedPage("a.zip", "1 KB", "?F"), 2, "1 KB"},
      // A path that would leave the share host when appended to it is never requested.
      {"script path off the host", PasswordPage("1 KB", "action=x&p=", "@127.0.0.2/ajaxm.php"), 1,
       "1 KB"},
      {"script path extending the host name",
       PasswordPage("1 KB", "action=x&p=", ".evil.example/ajaxm.php"), 1, "1 KB"},
  };
  for (const Case& c : cases) {
    host_->Script("/icase", {Html(c.page)});
    host_->Script("/fn", {Html("<html>no script here</html>")});
    host_->ClearRequests();
    std::string name = "n", size = "old", errorText;
    EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/icase"), "", name, size, errorText), "") << c.what;
    EXPECT_EQ(U8(errorText), "获取失败：获取二级跳转链接为空！") << c.what;
    EXPECT_EQ(host_->Requests().size(), c.requests) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
  }

  // A share page that cannot be fetched at all fails the same way.
  std::string name, size = "old", errorText;
  EXPECT_EQ(ResolveDirectLink("https://127.0.0.1:1/iabc", "", name, size, errorText), "");
  EXPECT_EQ(U8(errorText), "获取失败：获取二级跳转链接为空！");
  EXPECT_EQ(size, "");
}

TEST_F(ShareResolverTest, AProbeWithoutWebAddressGivesNoLinkAndLeavesErrorTextAlone) {
  host_->Script("/ipw", {Html(PasswordPage("1 KB", "action=x&p=", "/ajaxm.php"))});
  host_->Script("/ajaxm.php", {JsonAnswer(Success("?dl=1", "a.zip"))});
  devserver::ScriptedAnswer notFound = Html("");
  notFound.status = 404;
  const std::vector<std::pair<const char*, devserver::ScriptedAnswer>> probes = {
      {"no redirect", Html("<html>here is your file</html>")},
      {"file: address", Redirect("file:///etc/passwd")},
      {"relative address", Redirect("/direct/1")},
      {"script address", Redirect("javascript:alert(1)")},
      {"empty location", Redirect("")},
      {"bare https://", Redirect("https://")},
      {"bare http://", Redirect("http://")},
      {"not found", notFound},
  };
  for (const auto& [what, probe] : probes) {
    host_->Script("/file/", {probe});
    host_->ClearRequests();
    std::string name, size, errorText = "untouched";
    EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/ipw"), "", name, size, errorText), "") << what;
    EXPECT_EQ(errorText, "untouched") << what;
    EXPECT_EQ(host_->RequestsTo("/file/").size(), 1u) << what;
  }

  // A "dom" that is no web address is never probed.
  host_->Script("/ajaxm.php", {JsonAnswer(R"({"zt":1,"dom":"file://","url":"etc/passwd"})")});
  host_->ClearRequests();
  std::string name, size, errorText = "untouched";
  EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/ipw"), "", name, size, errorText), "");
  EXPECT_EQ(errorText, "untouched");
  EXPECT_EQ(host_->Requests().size(), 2u);
}

TEST_F(ShareResolverTest, HostileAnswersGiveNoLinkWithoutCrashing) {
  // 10 MB of random bytes as the share page.
  std::string garbage(10 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : garbage) c = static_cast<char>(random());
  host_->Script("/igarbage", {Html(garbage)});
  std::string name, size, errorText;
  EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/igarbage"), "", name, size, errorText), "");
  EXPECT_FALSE(errorText.empty());

  // A script answer that is HTML, or a JSON that is no object of the service.
  host_->Script("/ipw", {Html(PasswordPage("1 KB", "action=x&p=", "/ajaxm.php"))});
  for (const char* answer : {"<html>502 Bad Gateway</html>", "[1,2,3]", "{\"zt\":", "null"}) {
    host_->Script("/ajaxm.php", {JsonAnswer(answer)});
    name.clear();
    errorText.clear();
    EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/ipw"), "", name, size, errorText), "") << answer;
    EXPECT_EQ(U8(errorText), "获取失败：获取三级跳转链接为空！\r\n") << answer;
    EXPECT_EQ(name, "") << answer;
  }

  // A title that looks like a path is kept as text; nothing here touches the file system.
  host_->Script("/ipath", {Html(FramedPage("../../x", "1 KB", "?P"))});
  host_->Script("/fn", {Html(FramePage("/ajaxm.php", "a", "b"))});
  host_->Script("/ajaxm.php", {JsonAnswer(Success("?dl=p", "../../x"))});
  host_->Script("/file/", {Redirect(ScriptedUrl("/direct/p"))});
  name.clear();
  EXPECT_EQ(ResolveDirectLink(ScriptedUrl("/ipath"), "", name, size, errorText),
            ScriptedUrl("/direct/p"));
  EXPECT_EQ(name, "../../x");
}

}  // namespace
}  // namespace qitong::share

// Session check, login and logout of the client against the emulator and the scripted host.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/login_settings.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// The tests start with a client whose cookie already opens a session: several call CheckSession or
// use Cookie() without logging in first. Tests that need a dead or foreign cookie change that
// state themselves.
class SessionTest : public testutil::EmulatorTestBase {
 protected:
  // The second account's password holds &, =, +, % and a space, which would split or alter a form
  // body if sent unescaped. The adjacent raw literals join into one JSON document.
  std::string Fixture() override {
    return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001"},)"
           R"({"account":"测试用户","password":"p&w=+%1 x","uid":"10002"}]})";
  }
};

// The text a front end shows for a session result: the greeting, or the failure's message.
std::string ResultText(const Result<Session>& result) {
  // Greeting can be read only from a successful result and Error() belongs to a failed one, so the
  // result is tested before either is touched.
  return result ? result->Greeting : result.Error().Message;
}

TEST_F(SessionTest, AValidCookieOpensTheDiskPage) {
  // Taken before the check, because CheckSession may rewrite the client's cookie; the copy is what
  // the recorded request header is compared with.
  const std::string sent = client_.Cookie();
  // A placeholder that a successful check must overwrite; if it survived, the user text was not
  // read from the page.
  client_.SetUser("unchanged");
  const Result<Session> result = client_.CheckSession();
  ASSERT_TRUE(result) << core::GbkToUtf8(result.Error().Message);
  EXPECT_FALSE(result->User.empty());
  EXPECT_NE(result->User, "unchanged");
  EXPECT_EQ(client_.User(), result->User);
  EXPECT_EQ(result->Greeting, "登录成功，欢迎回来："_gbk + result->User);
  // The user text is the logout link's query after "account.php?action=logout&".
  const auto page = emulator_.RequestsTo("/mydisk.php").at(0);
  EXPECT_EQ(page.Header("Cookie").value_or(""), sent);
  EXPECT_EQ(result->Cookie, sent);
  EXPECT_EQ(client_.Cookie(), result->Cookie);
}

TEST_F(SessionTest, AnExpiredCookieFailsAndKeepsTheUserText) {
  const std::string cookie = client_.Cookie();
  client_.SetUser("abc");
  // Ends the sessions on the emulator only. The client still holds its cookie, so the check sends
  // a well-formed cookie that no longer opens anything.
  emulator_.EndAllSessions();
  const Result<Session> result = client_.CheckSession();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().Kind, ServiceErrorKind::kRefused);
  // The refusal comes as an ordinary 200 page, so the failure is recognised from the page's
  // content and not from the HTTP status.
  EXPECT_EQ(result.Error().HttpStatus, 200);
  // The message is a fixed text followed by the user text the client already had, here "abc".
  EXPECT_EQ(ResultText(result), "登录失败，cookie过期。abc"_gbk);
  EXPECT_EQ(client_.User(), "abc");
  // The session cookie is set whatever the outcome.
  EXPECT_EQ(client_.Cookie(), cookie);
}

TEST_F(SessionTest, ANewSetCookieReplacesTheOldItemOfTheSameName) {
  const std::string session = client_.Cookie();
  client_.SetCookie(session + "; theme=old");
  devserver::Fault fault;
  fault.extraHeaderLines = {"Set-Cookie: theme=new; path=/", "Set-Cookie: lang=zh; path=/"};
  emulator_.SetFault("/mydisk.php", fault, devserver::Host::kAccount);
  const Result<Session> result = client_.CheckSession();
  ASSERT_TRUE(result);
  // Newly set items come first in the order of their headers, then the old items whose names were
  // not set again. With "session; theme=old" before, theme=old drops out and the session item
  // moves to the end.
  EXPECT_EQ(client_.Cookie(), "theme=new; lang=zh; " + session);
  EXPECT_EQ(result->Cookie, client_.Cookie());
}

TEST_F(SessionTest, AnotherHostReachedByARedirectCannotReplaceTheSession) {
  devserver::ScriptedHost* other = StartScriptedHost();
  ASSERT_NE(other, nullptr) << LastError();
  devserver::ScriptedAnswer page;
  // The page carries the success text and a logout link, and the answer sets a session cookie, so
  // nothing but the host it came from tells it apart from a real answer.
  page.body = "<p>登录成功，欢迎您回来。</p><a href=\"account.php?action=logout&demo\">退出</a>";
  page.extraHeaderLines = {"Set-Cookie: PHPSESSID=0123456789abcdef0123456789abcdef; path=/",
                           "Set-Cookie: ylogin=666; path=/"};
  other->Script("/", {page});
  devserver::Fault away;
  away.status = 302;
  away.extraHeaderLines = {"Location: https://" + other->Host() + "/mydisk.php"};
  emulator_.SetFault("/mydisk.php", away, devserver::Host::kAccount);
  emulator_.SetFault("/account.php", away, devserver::Host::kAccount);

  const std::string session = client_.Cookie();
  client_.CheckSession();
  EXPECT_EQ(client_.Cookie(), session);
  client_.Login("demo", "demo1234");
  // Login does not keep the earlier cookie, so equality with the old session cannot be expected
  // here; what matters is that the other host's session id is absent.
  EXPECT_EQ(client_.Cookie().find("0123456789abcdef"), std::string::npos) << client_.Cookie();
  // One request from the check and one from the login. This proves both redirects were followed,
  // without which the cookie checks above would pass for no reason.
  EXPECT_EQ(other->Requests().size(), 2u);
}

// A login whose answer comes from elsewhere than the account host says that it did not take;
// its form (with the password) never goes to another host or over plain http.
TEST_F(SessionTest, ALoginRedirectedElsewhereSaysItDidNotTake) {
  devserver::ScriptedHost* other = StartScriptedHost();
  ASSERT_NE(other, nullptr) << LastError();
  devserver::ScriptedAnswer page;
  page.body = "<p>登录成功，欢迎您回来。</p>";
  page.extraHeaderLines = {"Set-Cookie: PHPSESSID=elsewhere; path=/"};
  other->Script("/", {page});
  const std::string elsewhere = "https://" + other->Host() + "/landing";
  const std::string plain = "http://" + emulator_.AccountHost() + "/account.php";
  // A 302 turns the POST into a GET without a body, so it may be followed to another https host,
  // and the login then fails as refused. A 307 or 308 would repeat the POST with the password, so
  // it is not followed there. A plain http target is not followed even after a 302.
  const struct {
    int code;
    std::string location;
    ServiceErrorKind kind;
    std::string message;  // UTF-8
  } cases[] = {
      {302, elsewhere, ServiceErrorKind::kRefused,
       "登录未生效：登录的应答来自另一主机 " + other->Host() + "，没有得到会话。"},
      {307, elsewhere, ServiceErrorKind::kNoAnswer, "用户名或密码错误。"},
      {308, plain, ServiceErrorKind::kNoAnswer, "用户名或密码错误。"},
      {302, plain, ServiceErrorKind::kNoAnswer, "用户名或密码错误。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.location);
    emulator_.ClearRequests();
    other->ClearRequests();
    devserver::Fault away;
    away.status = c.code;
    away.extraHeaderLines = {"Location: " + c.location};
    away.remaining = 1;
    emulator_.SetFault("/account.php", away, devserver::Host::kAccount);
    const Result<Session> result = client_.Login("demo", "demo1234");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().Kind, c.kind);
    EXPECT_EQ(core::GbkToUtf8(result.Error().Message), c.message);
    if (c.kind == ServiceErrorKind::kNoAnswer) {
      EXPECT_EQ(result.Error().Reason, NoAnswerReason::kUnsafeRedirect);
      EXPECT_EQ(core::GbkToUtf8(result.Error().ReasonText), "无法连接服务（不安全的重定向）");
    }
    EXPECT_EQ(client_.Cookie().find("elsewhere"), std::string::npos);
    // No login form reached another host, and nothing went over plain http.
    for (const auto& request : other->Requests()) EXPECT_EQ(request.body, "");
    // The plain http location names the emulator's own account host, so a followed redirect would
    // be recorded here with tls false.
    for (const auto& request : emulator_.Requests()) EXPECT_TRUE(request.tls) << request.target;
  }
}

TEST_F(SessionTest, LoginWithAChineseAccountSendsItsUtf8PercentFormAndCollectsTheCookie) {
  // An item the login must neither send nor merge: the request is expected to have no Cookie
  // header, and "stale" must be gone afterwards.
  client_.SetCookie("stale=1");
  const Result<Session> result = client_.Login("测试用户"_gbk, "p&w=+%1 x");
  ASSERT_TRUE(result) << core::GbkToUtf8(result.Error().Message);
  EXPECT_EQ(ResultText(result), "登录成功，欢迎您回来：测试用户"_gbk);
  EXPECT_EQ(client_.User(), "测试用户"_gbk);
  const auto login = emulator_.RequestsTo("/account.php").at(0);
  EXPECT_EQ(login.method, "POST");
  // The account is passed in GBK but goes out as UTF-8 percent escapes, so 测 becomes %E6%B5%8B. In
  // the password & becomes %26, = becomes %3D, + becomes %2B, % becomes %25 and the space %20.
  EXPECT_EQ(login.body,
            "action=login&task=login&ref=%2Fmydisk.php&formhash=5c7e9b2d"
            "&username=%E6%B5%8B%E8%AF%95%E7%94%A8%E6%88%B7&password=p%26w%3D%2B%251%20x");
  EXPECT_FALSE(login.Header("Cookie").has_value());
  // Exactly the answer's cookies, and the session works.
  const std::string cookie = client_.Cookie();
  EXPECT_NE(cookie.find("PHPSESSID="), std::string::npos);
  EXPECT_EQ(cookie.find("stale"), std::string::npos);
  EXPECT_EQ(result->Cookie, cookie);
  // A fresh client given nothing but the cookie shows that the cookie alone carries the session,
  // with no help from state left in client_.
  Client check;
  check.SetCookie(cookie);
  EXPECT_TRUE(check.CheckSession());
}

TEST_F(SessionTest, LoginFailuresGiveTheirFixedTexts) {
  const std::string before = client_.Cookie();
  const Result<Session> unknown = client_.Login("nobody", "whatever1");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.Error().Kind, ServiceErrorKind::kRefused);
  EXPECT_EQ(ResultText(unknown), "该用户名未注册。"_gbk);
  EXPECT_EQ(client_.Cookie().find(before), std::string::npos);  // replaced, not merged
  const Result<Session> wrong = client_.Login("demo", "wrong-password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.Error().Kind, ServiceErrorKind::kRefused);
  // Either text is accepted for a wrong password; the kind above must be kRefused in both cases.
  EXPECT_TRUE(ResultText(wrong) == "用户密码不正确，长度请在6-20位之间。"_gbk ||
              ResultText(wrong) == "用户名或密码错误。"_gbk)
      << core::GbkToUtf8(ResultText(wrong));
}

// The success text wins over "not registered", which wins over "wrong password", whatever their
// order in the page. A page with none of them, or an empty one, gives the general failure text.
TEST_F(SessionTest, TheLoginMarkersAreSearchedInOrder) {
  auto& host = StartScriptedAccountHost();
  const struct {
    std::string page;
    std::string result;
  } cases[] = {
      {"<p>该用户名未注册。</p><p>登录成功，欢迎您回来。</p>", "登录成功，欢迎您回来：demo"},
      {"<p>用户密码不正确，长度请在6-20位之间。该用户名未注册。</p>", "该用户名未注册。"},
      {"<p>用户密码不正确，长度请在6-20位之间。</p>", "用户密码不正确，长度请在6-20位之间。"},
      {"<p>系统维护中</p>", "用户名或密码错误。"},
      {"", "用户名或密码错误。"},
  };
  for (const auto& c : cases) {
    devserver::ScriptedAnswer answer;
    answer.body = c.page;
    answer.extraHeaderLines = {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"};
    host.Script("/account.php", {answer});
    EXPECT_EQ(core::GbkToUtf8(ResultText(client_.Login("demo", "x"))), c.result) << c.page;
    // Holds for failed logins as well as for the successful one. The exact match also shows that
    // cookies do not pile up from case to case and that attributes such as path are dropped.
    EXPECT_EQ(client_.Cookie(), "a=1; b=2");
  }
}

TEST_F(SessionTest, LogoutEndsThisSessionAndEmptiesTheSavedCookie) {
  const std::string cookie = client_.Cookie();
  ASSERT_TRUE(StoreLogin("demo", "demo1234", cookie, true));
  // Must come before Logout: the check fills in the user text, which the logout request repeats as
  // the end of its query.
  ASSERT_TRUE(client_.CheckSession());
  const std::string userText = client_.User();
  emulator_.ClearRequests();

  client_.Logout();
  const auto requests = emulator_.RequestsTo("/account.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/account.php?action=logout&" + userText);
  EXPECT_EQ(requests[0].Header("Cookie").value_or(""), cookie);
  EXPECT_EQ(SavedSessionCookie(), "");
  // The fallback "missing" tells an empty value from an absent one: logout leaves the entry in
  // place with nothing in it.
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "");
  // The client keeps its values; the service ended the session, so the cookie no longer opens
  // the disk page.
  EXPECT_EQ(client_.Cookie(), cookie);
  EXPECT_EQ(client_.User(), userText);
  const Result<Session> after = client_.CheckSession();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.Error().Kind, ServiceErrorKind::kRefused);
}

TEST_F(SessionTest, StoreLoginKeepsWhatTheUserAskedFor) {
  ASSERT_TRUE(StoreLogin("测试用户"_gbk, "pw", "c=1", true));
  RememberedLogin login = ReadRememberedLogin();
  EXPECT_EQ(login.Account, "测试用户"_gbk);
  EXPECT_EQ(login.Password, "pw");
  EXPECT_TRUE(login.Remember);
  EXPECT_EQ(SavedSessionCookie(), "c=1");

  // Stored over the remembered login above, so this also shows that the earlier password and
  // cookie do not linger. The password passed in is dropped, and reading "ck" yields the fallback,
  // unlike after a logout, where it reads as empty.
  ASSERT_TRUE(StoreLogin("demo", "pw", "c=2", false));
  login = ReadRememberedLogin();
  EXPECT_EQ(login.Password, "");
  EXPECT_FALSE(login.Remember);
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "missing");
}

}  // namespace
}  // namespace qitong::api

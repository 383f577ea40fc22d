// Session check, login and logout against the emulator and the scripted host.
#include <gtest/gtest.h>

#include "api/login_settings.h"
#include "api/session.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

class SessionTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001"},)"
           R"({"account":"测试用户","password":"p&w=+%1 x","uid":"10002"}]})";
  }
};

TEST_F(SessionTest, AValidCookieOpensTheDiskPage) {
  std::string cookie = core::App().SessionCookie;
  const std::string sent = cookie;
  core::App().SessionCookie.clear();
  std::string userText = "unchanged";
  int status = 0;
  const std::string result = CheckSession(cookie, userText, &status);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(IsLoginSuccess(result));
  EXPECT_FALSE(userText.empty());
  EXPECT_NE(userText, "unchanged");
  EXPECT_EQ(result, "登录成功，欢迎回来："_gbk + userText);
  // The user text is the logout link's query after "account.php?action=logout&".
  const auto page = emulator_.RequestsTo("/mydisk.php").at(0);
  EXPECT_EQ(page.Header("Cookie").value_or(""), sent);
  EXPECT_EQ(core::App().SessionCookie, cookie);
}

TEST_F(SessionTest, AnExpiredCookieFailsAndKeepsTheCallersUserText) {
  std::string cookie = core::App().SessionCookie;
  emulator_.EndAllSessions();
  std::string userText = "abc";
  const std::string result = CheckSession(cookie, userText);
  EXPECT_EQ(result, "登录失败，cookie过期。abc"_gbk);
  EXPECT_EQ(userText, "abc");
  EXPECT_FALSE(IsLoginSuccess(result));
  // SessionCookie is set whatever the outcome.
  EXPECT_EQ(core::App().SessionCookie, cookie);
}

TEST_F(SessionTest, ANewSetCookieReplacesTheOldItemOfTheSameName) {
  const std::string session = core::App().SessionCookie;
  std::string cookie = session + "; theme=old";
  devserver::Fault fault;
  fault.extraHeaderLines = {"Set-Cookie: theme=new; path=/", "Set-Cookie: lang=zh; path=/"};
  emulator_.SetFault("/mydisk.php", fault, devserver::Host::kAccount);
  std::string userText;
  EXPECT_TRUE(IsLoginSuccess(CheckSession(cookie, userText)));
  EXPECT_EQ(cookie, "theme=new; lang=zh; " + session);
  EXPECT_EQ(core::App().SessionCookie, cookie);
}

TEST_F(SessionTest, LoginWithAChineseAccountSendsItsUtf8PercentFormAndCollectsTheCookie) {
  core::App().SessionCookie = "stale=1";
  std::string cookie = "ignored=1";
  int status = 0;
  const std::string result = Login("测试用户"_gbk, "p&w=+%1 x", cookie, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(result, "登录成功，欢迎您回来：测试用户"_gbk);
  const auto login = emulator_.RequestsTo("/account.php").at(0);
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.body,
            "action=login&task=login&ref=%2Fmydisk.php&formhash=5c7e9b2d"
            "&username=%E6%B5%8B%E8%AF%95%E7%94%A8%E6%88%B7&password=p%26w%3D%2B%251%20x");
  EXPECT_FALSE(login.Header("Cookie").has_value());
  // Exactly the answer's cookies, and the session works.
  EXPECT_NE(cookie.find("PHPSESSID="), std::string::npos);
  EXPECT_EQ(cookie.find("ignored"), std::string::npos);
  EXPECT_EQ(core::App().SessionCookie, cookie);
  std::string check = cookie, userText;
  EXPECT_TRUE(IsLoginSuccess(CheckSession(check, userText)));
}

TEST_F(SessionTest, LoginFailuresGiveTheirFixedTexts) {
  std::string cookie;
  EXPECT_EQ(Login("nobody", "whatever1", cookie), "该用户名未注册。"_gbk);
  EXPECT_EQ(core::App().SessionCookie, cookie);
  const std::string wrong = Login("demo", "wrong-password", cookie);
  EXPECT_TRUE(wrong == "用户密码不正确，长度请在6-20位之间。"_gbk ||
              wrong == "用户名或密码错误。"_gbk)
      << core::GbkToUtf8(wrong);
  EXPECT_FALSE(IsLoginSuccess(wrong));
}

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
    std::string cookie;
    EXPECT_EQ(core::GbkToUtf8(Login("demo", "x", cookie)), c.result) << c.page;
    EXPECT_EQ(cookie, "a=1; b=2");
  }
}

TEST_F(SessionTest, LogoutEndsThisSessionAndEmptiesTheSavedCookie) {
  ASSERT_TRUE(StoreLogin("demo", "demo1234", core::App().SessionCookie, true));
  std::string cookie = core::App().SessionCookie;
  std::string userText;
  ASSERT_TRUE(IsLoginSuccess(CheckSession(cookie, userText)));
  core::App().SessionUser = userText;
  emulator_.ClearRequests();

  Logout();
  const auto requests = emulator_.RequestsTo("/account.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/account.php?action=logout&" + userText);
  EXPECT_EQ(requests[0].Header("Cookie").value_or(""), cookie);
  EXPECT_EQ(SavedSessionCookie(), "");
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "");
  // The service ended the session: the cookie no longer opens the disk page.
  std::string after = cookie;
  EXPECT_FALSE(IsLoginSuccess(CheckSession(after, userText)));
}

TEST_F(SessionTest, StoreLoginKeepsWhatTheUserAskedFor) {
  ASSERT_TRUE(StoreLogin("测试用户"_gbk, "pw", "c=1", true));
  RememberedLogin login = ReadRememberedLogin();
  EXPECT_EQ(login.Account, "测试用户"_gbk);
  EXPECT_EQ(login.Password, "pw");
  EXPECT_TRUE(login.Remember);
  EXPECT_EQ(SavedSessionCookie(), "c=1");

  ASSERT_TRUE(StoreLogin("demo", "pw", "c=2", false));
  login = ReadRememberedLogin();
  EXPECT_EQ(login.Password, "");
  EXPECT_FALSE(login.Remember);
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "missing");
}

}  // namespace
}  // namespace qitong::api

// Session check, login and logout against the account host.
#include "api/session.h"

#include "api/disk_request.h"
#include "api/login_settings.h"
#include "api/service_settings.h"
#include "core/app_state.h"
#include "core/text.h"
#include "net/web_request.h"

namespace qitong::api {

using core::literals::operator""_gbk;

bool IsLoginSuccess(std::string_view result) { return core::FindText(result, "登录成功"_gbk) > 0; }

std::string CheckSession(std::string& cookie, std::string& userText, int* status) {
  std::string headers = kBrowserUserAgentLine;
  std::string cookiesOut;
  const std::string page = core::Utf8ToGbk(net::WebRequest(
      AccountUrl("/mydisk.php"), 0, {}, &cookie, &cookiesOut, &headers, nullptr, status));
  core::App().SessionCookie = cookie;
  if (core::FindText(page, "退出"_gbk) > 0) {
    userText = core::TextBetween(page, "account.php?action=logout&", "\"");
    return "登录成功，欢迎回来："_gbk + userText;
  }
  return "登录失败，cookie过期。"_gbk + userText;
}

std::string Login(std::string_view account, std::string_view password, std::string& cookieOut,
                  int* status) {
  const std::string body =
      "action=login&task=login&ref=%2Fmydisk.php&formhash=" + FormValue(FormHash()) +
      "&username=" + FormValue(account) + "&password=" + FormValue(password);
  std::string headers = kBrowserUserAgentLine;
  cookieOut.clear();
  // No cookie goes with the login, so cookieOut holds exactly what the answer sets.
  const std::string page = core::Utf8ToGbk(net::WebRequest(
      AccountUrl("/account.php"), 1, body, nullptr, &cookieOut, &headers, nullptr, status));
  core::App().SessionCookie = cookieOut;
  // The order of the searches decides: a page holding the success marker and a failure
  // marker is a success.
  if (core::FindText(page, "登录成功，欢迎您回来。"_gbk) > 0) {
    return "登录成功，欢迎您回来："_gbk + std::string(account);
  }
  for (const std::string& marker :
       {"该用户名未注册。"_gbk, "用户密码不正确，长度请在6-20位之间。"_gbk}) {
    if (core::FindText(page, marker) > 0) return marker;
  }
  return "用户名或密码错误。"_gbk;
}

void Logout() {
  // The session cookie goes along so that the service can end this very session; without it
  // the cookie would stay valid after logging out.
  std::string cookie = core::App().SessionCookie;
  net::WebRequest(AccountUrl("/account.php?action=logout&" + core::App().SessionUser), 0, {},
                  &cookie);
  ForgetSavedSession();
}

}  // namespace qitong::api

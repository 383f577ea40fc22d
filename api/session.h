// The account session: check of a saved cookie, login with account and password, logout.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// Result texts (code page 936). Callers decide success by searching "登录成功" in a result
// (IsLoginSuccess).
//   CheckSession: "登录成功，欢迎回来：" + user text, or "登录失败，cookie过期。" + the caller's
//                 user text as it was passed.
//   Login:        "登录成功，欢迎您回来：" + account, "该用户名未注册。",
//                 "用户密码不正确，长度请在6-20位之间。" or "用户名或密码错误。" (also when the
//                 service could not be reached).
bool IsLoginSuccess(std::string_view result);

// Does `cookie` still open the disk page? GETs "/mydisk.php" with `cookie` (in-out: it comes
// back merged with any cookie the answer sets, new values winning by name) and sets
// App().SessionCookie to that merged text whatever the outcome. On success `userText` receives
// the logout link's query ("account.php?action=logout&" up to the next double quote; empty when
// the page shows "退出" without the link); otherwise `userText` is left alone.
// Blocks for one request; reads and writes App(): call on the thread that owns the session.
// `status` (optional) receives the HTTP status of the disk page, 0 when the service could not be
// reached (front ends may then keep the cookie instead of forgetting it).
std::string CheckSession(std::string& cookie, std::string& userText, int* status = nullptr);

// Logs in. The account and the password are sent percent-encoded (FormValue), with the login
// form hash of the settings. `cookieOut` receives exactly the cookies the answer sets (nothing
// is merged) and App().SessionCookie is set to it whatever the outcome. Blocks for one request.
// `status` (optional) receives the HTTP status of the answer, 0 when the service could not be
// reached.
std::string Login(std::string_view account, std::string_view password, std::string& cookieOut,
                  int* status = nullptr);

// The request and settings steps of logging out: GET "/account.php?action=logout&" +
// App().SessionUser with the session cookie (so that the service ends that session) and no
// user-agent line; the answer is not read and a failure is ignored. Then the saved cookie "ck"
// of section "配置" is emptied (the key stays). SessionCookie and SessionUser keep their values.
// The front end closes its windows / reports afterwards.
void Logout();

}  // namespace qitong::api

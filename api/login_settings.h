// The remembered login and the saved session cookie in section "配置" of the configuration file.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// What the login form is prefilled with.
struct RememberedLogin {
  std::string Account;    // "账号", plain
  std::string Password;   // UnscrambleText of "密码"; empty when none or its tag is wrong
  bool Remember = false;  // "记住密码" reads "真"
};

// Reads the three keys. Texts are code page 936. Thread-safe (reads the file at each call).
RememberedLogin ReadRememberedLogin();

// Stores what a successful login asked for: "记住密码" = "真" or "假", "账号" = account; with
// `remember`, "密码" = ScrambleText(password) and "ck" = ScrambleText(cookie); without it,
// "密码" = empty text and the key "ck" deleted. False when a value could not be written.
bool StoreLogin(std::string_view account, std::string_view password, std::string_view cookie,
                bool remember);

// The saved session cookie: UnscrambleText of "ck"; empty when none or its tag is wrong.
std::string SavedSessionCookie();

// Replaces the saved cookie "ck" with `cookie` (scrambled), as a session check that the service
// answered with new cookie items does for a remembered session. False when it could not be
// written.
bool SaveSessionCookie(std::string_view cookie);

// Empties "ck" (the key stays), as a failed session check at start-up and a logout do.
bool ForgetSavedSession();

}  // namespace qitong::api

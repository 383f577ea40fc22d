// The remembered login and the saved session cookie of section "配置" of the configuration file,
// and of the desktop's secret store where one runs.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// Where the remembered password and cookie live. Where a secret store runs
// (platform::SecretStoreAvailable: GNOME Keyring, KWallet, ...) and takes them, they are kept
// there, as items of the account "账号" (kind "password" and "cookie"), and the file's "密码" and
// "ck" are empty. Without one (a server, the command line without a desktop session) or when it
// refuses or does not answer in time, the file keeps them as the older program did: "密码" =
// ScrambleText(password), "ck" = ScrambleText(cookie).
//
// Reading: a scrambled value in the file wins (it was written last: whatever goes to the store
// empties the file's value); an empty one sends the reader to the store, but only while
// "记住密码" reads "真" (the store is not asked for the login of someone who did not ask to be
// remembered). The next save that finds a store moves what the file still holds into it and
// empties the file's value: StoreLogin, SaveSessionCookie and ForgetSavedSession all do.

// What the login form is prefilled with.
struct RememberedLogin {
  std::string Account;    // "账号", plain
  std::string Password;   // the remembered password (above); empty when none
  bool Remember = false;  // "记住密码" reads "真"
};

// Reads the three keys (and the store when it must). Texts are code page 936. Thread-safe (reads
// the file at each call).
RememberedLogin ReadRememberedLogin();

// Stores what a successful login asked for: "记住密码" = "真" or "假", "账号" = account; with
// `remember`, the password and the cookie are kept (above); without it, "密码" = empty text, the
// key "ck" deleted and the store's items of the account removed. A login of another account
// also removes the store's items of the previous one. False when a value could not be written.
bool StoreLogin(std::string_view account, std::string_view password, std::string_view cookie,
                bool remember);

// The saved session cookie (above); empty when none.
std::string SavedSessionCookie();

// Replaces the saved cookie with `cookie`, as a session check that the service answered with new
// cookie items does for a remembered session. False when it could not be written.
bool SaveSessionCookie(std::string_view cookie);

// Empties "ck" (the key stays) and removes the store's cookie, as a failed session check at
// start-up and a logout do.
bool ForgetSavedSession();

}  // namespace qitong::api

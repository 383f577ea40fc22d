// The remembered login and the saved session cookie: the configuration file and the secret store.
#include "api/login_settings.h"

#include "core/config.h"
#include "core/text.h"
#include "platform/secret_store.h"

namespace qitong::api {

using core::literals::operator""_gbk;

namespace {

constexpr std::string_view kPasswordKind = "password";
constexpr std::string_view kCookieKind = "cookie";
constexpr std::string_view kCookieKey = "ck";

const std::string& Section() {
  static const std::string section = "配置"_gbk;
  return section;
}

const std::string& PasswordKey() {
  static const std::string key = "密码"_gbk;
  return key;
}

std::string Account() { return core::ReadConfigValue(Section(), "账号"_gbk); }

bool Remembered() { return core::ReadConfigValue(Section(), "记住密码"_gbk) == "真"_gbk; }

// Keeps the secret `kind` of `account`: in the store when one runs and takes it (the file's value
// `key` emptied), else scrambled in the file.
bool KeepSecret(std::string_view account, std::string_view kind, std::string_view key,
                std::string_view value) {
  if (platform::StoreSecret({account, kind}, value)) {
    return core::WriteConfigValue(Section(), key, "");
  }
  return core::WriteConfigValue(Section(), key, core::ScrambleText(value));
}

// The remembered secret `kind` of `account`: the file's scrambled value when there is one, else
// the store's.
std::string ReadSecret(std::string_view account, std::string_view kind, std::string_view key) {
  std::string plain = core::UnscrambleText(core::ReadConfigValue(Section(), key));
  if (!plain.empty() || !Remembered()) return plain;
  return platform::LookupSecret({account, kind}).value_or("");
}

// Moves a scrambled value the file still holds under `key` (an older program wrote it, or no
// store ran when it was saved) into the store, and empties the file's value once the store has
// it.
void MoveToStore(std::string_view account, std::string_view kind, std::string_view key) {
  std::string plain = core::UnscrambleText(core::ReadConfigValue(Section(), key));
  if (!plain.empty() && platform::StoreSecret({account, kind}, plain)) {
    core::WriteConfigValue(Section(), key, "");
  }
  platform::WipeText(plain);
}

}  // namespace

RememberedLogin ReadRememberedLogin() {
  RememberedLogin login;
  login.Account = Account();
  login.Remember = Remembered();
  login.Password = ReadSecret(login.Account, kPasswordKind, PasswordKey());
  return login;
}

bool StoreLogin(std::string_view account, std::string_view password, std::string_view cookie,
                bool remember) {
  const std::string previous = Account();
  bool ok = core::WriteConfigValue(Section(), "记住密码"_gbk, remember ? "真"_gbk : "假"_gbk);
  ok = core::WriteConfigValue(Section(), "账号"_gbk, account) && ok;
  const bool store = platform::SecretStoreAvailable();
  if (store && !previous.empty() && previous != account) {
    platform::RemoveSecret({previous, kPasswordKind});
    platform::RemoveSecret({previous, kCookieKind});
  }
  if (remember) {
    ok = KeepSecret(account, kPasswordKind, PasswordKey(), password) && ok;
    ok = KeepSecret(account, kCookieKind, kCookieKey, cookie) && ok;
  } else {
    ok = core::WriteConfigValue(Section(), PasswordKey(), "") && ok;
    ok = core::DeleteConfigValue(Section(), kCookieKey) && ok;
    if (store) {
      platform::RemoveSecret({account, kPasswordKind});
      platform::RemoveSecret({account, kCookieKind});
    }
  }
  return ok;
}

std::string SavedSessionCookie() { return ReadSecret(Account(), kCookieKind, kCookieKey); }

bool SaveSessionCookie(std::string_view cookie) {
  const std::string account = Account();
  const bool ok = KeepSecret(account, kCookieKind, kCookieKey, cookie);
  if (Remembered()) MoveToStore(account, kPasswordKind, PasswordKey());
  return ok;
}

bool ForgetSavedSession() {
  const bool ok = core::WriteConfigValue(Section(), kCookieKey, "");
  if (platform::SecretStoreAvailable()) {
    const std::string account = Account();
    platform::RemoveSecret({account, kCookieKind});
    if (Remembered()) MoveToStore(account, kPasswordKind, PasswordKey());
  }
  return ok;
}

}  // namespace qitong::api

// The remembered login and the saved session cookie.
#include "api/login_settings.h"

#include "core/config.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

namespace {
const std::string& Section() {
  static const std::string section = "配置"_gbk;
  return section;
}
}  // namespace

RememberedLogin ReadRememberedLogin() {
  RememberedLogin login;
  login.Account = core::ReadConfigValue(Section(), "账号"_gbk);
  login.Password = core::UnscrambleText(core::ReadConfigValue(Section(), "密码"_gbk));
  login.Remember = core::ReadConfigValue(Section(), "记住密码"_gbk) == "真"_gbk;
  return login;
}

bool StoreLogin(std::string_view account, std::string_view password, std::string_view cookie,
                bool remember) {
  bool ok = core::WriteConfigValue(Section(), "记住密码"_gbk, remember ? "真"_gbk : "假"_gbk);
  ok = core::WriteConfigValue(Section(), "账号"_gbk, account) && ok;
  if (remember) {
    ok = core::WriteConfigValue(Section(), "密码"_gbk, core::ScrambleText(password)) && ok;
    ok = core::WriteConfigValue(Section(), "ck", core::ScrambleText(cookie)) && ok;
  } else {
    ok = core::WriteConfigValue(Section(), "密码"_gbk, "") && ok;
    ok = core::DeleteConfigValue(Section(), "ck") && ok;
  }
  return ok;
}

std::string SavedSessionCookie() {
  return core::UnscrambleText(core::ReadConfigValue(Section(), "ck"));
}

bool SaveSessionCookie(std::string_view cookie) {
  return core::WriteConfigValue(Section(), "ck", core::ScrambleText(cookie));
}

bool ForgetSavedSession() { return core::WriteConfigValue(Section(), "ck", ""); }

}  // namespace qitong::api

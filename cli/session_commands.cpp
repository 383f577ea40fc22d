// login, logout and session.
#include "cli/session_commands.h"

#include <termios.h>
#include <unistd.h>

#include "api/login_settings.h"
#include "api/session.h"
#include "core/app_state.h"
#include "core/text.h"

namespace qitong::cli {

namespace {

// One line of `in` without its line end; false at end of input with nothing read.
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The password: typed at a prompt without echo when `in` is a terminal, else the first line.
bool ReadPassword(CliContext& ctx, std::string& password) {
  const int fd = fileno(ctx.In());
  if (!isatty(fd)) return ReadLine(ctx.In(), password);
  std::fputs("密码：", ctx.Err());
  std::fflush(ctx.Err());
  termios saved{};
  const bool canHide = tcgetattr(fd, &saved) == 0;
  if (canHide) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &hidden);
  }
  const bool ok = ReadLine(ctx.In(), password);
  if (canHide) tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputc('\n', ctx.Err());
  return ok;
}

}  // namespace

int RunLogin(CliContext& ctx) {
  const bool remember = ctx.TakeFlag("--remember");
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong login ACCOUNT [--remember]");
  }
  const std::string account = Arg(args[0]);
  std::string passwordUtf8;
  if (!ReadPassword(ctx, passwordUtf8)) return ctx.FailUtf8(kExitUsage, "没有读到密码");
  const std::string password = Arg(passwordUtf8);

  std::string cookie;
  int status = 0;
  const std::string result = api::Login(account, password, cookie, &status);
  if (status == 0) return ctx.FailUtf8(kExitNoService, "无法连接服务（无应答）");
  if (!api::IsLoginSuccess(result)) return ctx.Fail(kExitFailed, result);

  const bool stored = api::StoreLogin(account, password, cookie, remember);
  const bool kept = KeepRuntimeSession(remember ? std::string() : cookie);
  if (!stored || (!remember && !kept)) {
    // Logged in at the service, but the next command will not find the session.
    ctx.FailUtf8(kExitOk, "警告：无法写入配置文件或会话文件，登录状态不会保留");
  }
  core::App().SessionUser = account;
  ctx.Print(result);
  return kExitOk;
}

int RunLogout(CliContext& ctx) {
  if (ctx.UsageError() || !ctx.Positionals().empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong logout");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  // The user text that the logout link carries, as a resumed session knows it; the account
  // name of the last login when the service no longer shows it.
  std::string cookie = core::App().SessionCookie;
  std::string userText;
  if (api::IsLoginSuccess(api::CheckSession(cookie, userText))) {
    core::App().SessionUser = userText;
  } else {
    core::App().SessionUser = api::ReadRememberedLogin().Account;
  }
  api::Logout();
  KeepRuntimeSession({});
  ctx.PrintUtf8("已退出登录");
  return kExitOk;
}

int RunSession(CliContext& ctx) {
  if (ctx.UsageError() || !ctx.Positionals().empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong session");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  std::string cookie = core::App().SessionCookie;
  std::string userText;
  int status = 0;
  const std::string result = api::CheckSession(cookie, userText, &status);
  // A service that cannot be reached says nothing about the session: it is kept.
  if (status == 0) return ctx.FailUtf8(kExitNoService, "无法连接服务（无应答）");
  if (!api::IsLoginSuccess(result)) {
    api::ForgetSavedSession();
    KeepRuntimeSession({});
    return ctx.Fail(kExitFailed, result);
  }
  ctx.Print(result);
  return kExitOk;
}

}  // namespace qitong::cli

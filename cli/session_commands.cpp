// login, logout and session.
#include "cli/session_commands.h"

#include <termios.h>
#include <unistd.h>

#include "api/login_settings.h"
#include "core/text.h"
#include "platform/process_secrets.h"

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
  const platform::WipeAtScopeEnd wipeTyped(passwordUtf8);
  if (!ReadPassword(ctx, passwordUtf8)) return ctx.FailUtf8(kExitUsage, "没有读到密码");
  std::string password = Arg(passwordUtf8);
  const platform::WipeAtScopeEnd wipeConverted(password);
  const api::Result<api::Session> session = ctx.Client().Login(account, password);
  if (!session) {
    if (session.Error().Kind == api::ServiceErrorKind::kNoAnswer) {
      return ReportUnreachable(ctx, session.Error());
    }
    return ctx.Fail(kExitFailed, session.Error().Message);
  }

  const bool stored = api::StoreLogin(account, password, session->Cookie, remember);
  const bool kept = KeepRuntimeSession(remember ? std::string() : session->Cookie);
  if (!stored || (!remember && !kept)) {
    // Logged in at the service, but the next command will not find the session.
    ctx.FailUtf8(kExitOk, "警告：无法写入配置文件或会话文件，登录状态不会保留");
  }
  ctx.Print(Printable(session->Greeting));
  return kExitOk;
}

int RunLogout(CliContext& ctx) {
  if (ctx.UsageError() || !ctx.Positionals().empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong logout");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  // The user text that the logout link carries, as a resumed session knows it; the account
  // name of the last login when the service no longer shows it.
  api::Client& client = ctx.Client();
  if (!client.CheckSession()) client.SetUser(api::ReadRememberedLogin().Account);
  client.Logout();
  KeepRuntimeSession({});
  ctx.PrintUtf8("已退出登录");
  return kExitOk;
}

int RunSession(CliContext& ctx) {
  if (ctx.UsageError() || !ctx.Positionals().empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong session");
  }
  const SessionSource source = LoadSavedSession(ctx);
  if (source == SessionSource::kNone) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string saved = ctx.Client().Cookie();
  const api::Result<api::Session> session = ctx.Client().CheckSession();
  // A service that cannot be reached says nothing about the session: it is kept.
  if (!session && session.Error().HttpStatus == 0) return ReportUnreachable(ctx, session.Error());
  if (!session) {
    api::ForgetSavedSession();
    KeepRuntimeSession({});
    return ctx.Fail(kExitFailed, session.Error().Message);
  }
  // The cookie items the service set on the check replace the old ones where the session is
  // kept, so the commands that follow send what the service now expects.
  if (session->Cookie != saved) {
    const bool kept = source == SessionSource::kRemembered ? api::SaveSessionCookie(session->Cookie)
                                                           : KeepRuntimeSession(session->Cookie);
    if (!kept) ctx.FailUtf8(kExitOk, "警告：无法写入配置文件或会话文件，新的会话信息不会保留");
  }
  ctx.Print(Printable(session->Greeting));
  return kExitOk;
}

}  // namespace qitong::cli

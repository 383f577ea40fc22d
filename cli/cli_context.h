// What every command of the command-line client shares: its arguments, UTF-8 output, exit codes,
// the saved session, and the reading of the service's answers.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "api/service_result.h"

namespace qitong::cli {

// Exit codes of `qitong`.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;         // the service refused, or the login/session failed
inline constexpr int kExitUsage = 2;          // wrong arguments
inline constexpr int kExitNoService = 3;      // no answer, or an answer that could not be read
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C or SIGTERM (128 + SIGINT)

// One command's run. Arguments arrive as the shell gives them (UTF-8); the core takes code page
// 936 (Arg). Output goes out as UTF-8, one line at a time.
class CliContext {
 public:
  CliContext(std::vector<std::string> args, std::FILE* out, std::FILE* err, std::FILE* in)
      : args_(std::move(args)), out_(out), err_(err), in_(in) {}

  // Removes "--name" from the arguments (before a "--" separator); true when it was there.
  bool TakeFlag(std::string_view name);
  // Removes "--name VALUE" or "--name=VALUE"; true when it was there (`value` is UTF-8).
  // A "--name" without a value counts as a usage error (UsageError()).
  bool TakeOption(std::string_view name, std::string& value);
  // The positional arguments left once the options were taken ("--" dropped). Call after the
  // Take* calls. An unknown "--option" left among them makes UsageError() true.
  const std::vector<std::string>& Positionals();
  bool UsageError() const { return usageError_; }

  // Every text goes out through PrintableUtf8: line feeds and tabs stay, every other control
  // character becomes "?". A value from outside that stands in a row of its own or in a field
  // of a tab-separated row is passed through Printable first, so that it cannot add lines or
  // fields either.
  // Prints `text` (code page 936) as UTF-8 plus a line feed; CR LF inside becomes LF.
  void Print(std::string_view text);
  // Prints UTF-8 text plus a line feed.
  void PrintUtf8(std::string_view utf8);
  // Prints "qitong: " + message (code page 936) on stderr and returns `code`; CR LF inside
  // becomes LF.
  int Fail(int code, std::string_view message);
  // Prints "qitong: " + message (UTF-8) on stderr and returns `code`.
  int FailUtf8(int code, std::string_view utf8Message);

  std::FILE* In() const { return in_; }
  std::FILE* Err() const { return err_; }

  // The client of this run: its session comes from LoadSavedSession or a login.
  api::Client& Client() { return client_; }

 private:
  api::Client client_;
  std::vector<std::string> args_;
  std::vector<std::string> positionals_;
  bool positionalsReady_ = false;
  bool usageError_ = false;
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
};

// A command-line argument (UTF-8) as code-936 text.
std::string Arg(std::string_view utf8);

// Texts from pages and answers may hold control characters (terminal escapes that retitle or
// clear the terminal, tabs, line breaks): in a field of a tab-separated row, or a value on a line
// of its own, each of them (below 0x20, and 0x7F) becomes "?". The bytes of a two-byte character
// (lead 0x81-0xFE, trail 0x40-0xFE but not 0x7F) and of a four-byte form (leads and the digits
// 0x30-0x39) are never among them and stay as they are. The C1 controls (U+0080-U+009F) come in
// as four-byte forms; PrintableUtf8 turns them into "?" on the way out.
std::string Printable(std::string_view text);

// The same rule on a UTF-8 text as it goes out, for the lines as a whole: the line feed and the
// tab (the lines and rows the commands make) stay, every other C0 control, DEL and the C1
// controls U+0080-U+009F become "?". Ill-formed UTF-8 (only an argument can bring it) is made
// well-formed first, so a stray byte 0x80-0x9F, which a terminal in an 8-bit mode would take for
// a C1 control, goes out as U+FFFD.
std::string PrintableUtf8(std::string_view utf8);

// Appends everything up to the end of `in` to `bytes`; false on a read error.
bool ReadAll(std::FILE* in, std::string& bytes);

// A share or file password as a command takes it (UTF-8 as typed): "-" stands for the first line
// of standard input and "env:NAME" for the value of the environment variable NAME, the two safe
// ways, which no other user can read; any other text is the password itself, which every local
// user can read in the process list (/proc/PID/cmdline) while the command runs. False with
// `errorUtf8` when standard input gives no line or the variable is not set.
bool ReadSecretArgument(CliContext& ctx, const std::string& given, std::string& secret,
                        std::string& errorUtf8);

// Where the session of a command came from.
enum class SessionSource {
  kNone,        // no session is saved
  kRemembered,  // the cookie "ck" of the configuration file (login --remember, as the GUI keeps it)
  kRuntime,     // the session file of a login without --remember (KeepRuntimeSession)
};

// Loads the saved session into ctx.Client(): the remembered cookie "ck" of the configuration
// file, or the session that a login without --remember keeps for the user's login session.
SessionSource LoadSavedSession(CliContext& ctx);

// Keeps `cookie` as the session of `login` without --remember: a file in $XDG_RUNTIME_DIR
// (private to the user, gone at logout or reboot), or beside the configuration file when that
// variable is not set. Scrambled, owner-only. Empty cookie: removes the file.
bool KeepRuntimeSession(std::string_view cookie);

// Prints why the service could not be reached (on stderr) and returns kExitNoService: the
// error's ReasonText ("无法连接服务（连接被拒绝）", "无法连接服务（找不到主机 HOST）", ...), or
// "无法连接服务（无应答）" when it has none.
int ReportUnreachable(CliContext& ctx, const api::ServiceError& error);

// Prints why an exchange failed (on stderr) and returns the exit code: kExitNoService when
// nothing came back (ReportUnreachable) or the answer was not the service's
// ("服务的答复无法识别（HTTP n，不是 JSON）"); kExitFailed for a refusal, with the service's
// message, or `refusedText` (code page 936) when it gave none, or else "服务拒绝了请求：" and the
// whole answer ("服务拒绝了请求" alone when that is empty).
int ReportError(CliContext& ctx, const api::ServiceError& error, std::string_view refusedText = {});

// The outcome of a change: on success prints the service's message (when there is one) and
// returns kExitOk; otherwise ReportError.
int ReportDone(CliContext& ctx, const api::Result<api::Done>& result);

// ReportDone for the edits (tasks 4 and 11) that the windows take as done unless "zt" is the
// number 0: a command exits 0 only when the service said "1", so that a script never takes an
// answer without a status for a success.
int ReportConfirmedDone(CliContext& ctx, const api::Result<api::Done>& result);

// The message printed when a command needs a session and none is saved.
inline constexpr const char* kNotLoggedInUtf8 = "未登录：请先运行 qitong login ACCOUNT";

}  // namespace qitong::cli

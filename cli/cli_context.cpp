// Arguments, UTF-8 output, the saved session and answer checks of the command-line client.
#include "cli/cli_context.h"

#include <cstdlib>

#include "api/login_settings.h"
#include "core/config.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/file_system.h"
#include "platform/profile_file.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

namespace {

// TakeFlag and TakeOption stop at the first "--", and Positionals drops only that one, so a second
// "--" counts as a positional.
bool IsSeparator(const std::string& arg) { return arg == "--"; }

// Where a session without --remember is kept.
std::string RuntimeSessionFile() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  // A relative path would name a different file from each working directory, and a later command
  // would miss the session. So an unset or relative value, or one that is not a directory, falls
  // back to the file beside the configuration.
  if (runtimeDir != nullptr && runtimeDir[0] == '/' &&
      platform::IsDirectory(platform::FromNativePath(runtimeDir))) {
    // One file per configuration file, so that two setups on one machine keep apart.
    return platform::FromNativePath(runtimeDir) + "/qitong-session-" +
           core::Md5Hex(core::ConfigFile()).substr(0, 12);
  }
  return core::ConfigFile() + ".session";
}

const std::string& SessionSection() {
  static const std::string section = "会话"_gbk;
  return section;
}

}  // namespace

// Removes one occurrence per call: a repeated flag stays in the arguments, and Positionals then
// reports it as a usage error.
bool CliContext::TakeFlag(std::string_view name) {
  for (auto it = args_.begin(); it != args_.end() && !IsSeparator(*it); ++it) {
    if (*it == name) {
      args_.erase(it);
      return true;
    }
  }
  return false;
}

// Whichever form comes first wins. "--name=" gives an empty value and true, while "--name" takes
// the next argument as it stands, even one that begins with "--". `value` is untouched when the
// result is false.
bool CliContext::TakeOption(std::string_view name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  for (auto it = args_.begin(); it != args_.end() && !IsSeparator(*it); ++it) {
    if (it->rfind(prefix, 0) == 0) {
      value = it->substr(prefix.size());
      args_.erase(it);
      return true;
    }
    if (*it == name) {
      // The result is false here just as for an absent option; only UsageError() tells the two
      // apart.
      if (it + 1 == args_.end()) {
        usageError_ = true;
        args_.erase(it);
        return false;
      }
      value = *(it + 1);
      args_.erase(it, it + 2);
      return true;
    }
  }
  return false;
}

// The first call fixes the list, so later Take* calls no longer change it. A lone "-" and "-x"
// pass as positionals: "a - -- --b" gives "a", "-" and "--b" without a usage error.
const std::vector<std::string>& CliContext::Positionals() {
  if (!positionalsReady_) {
    positionalsReady_ = true;
    bool afterSeparator = false;
    for (const std::string& arg : args_) {
      if (!afterSeparator && IsSeparator(arg)) {
        afterSeparator = true;
      } else if (!afterSeparator && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
        usageError_ = true;  // an option this command does not know
      } else {
        positionals_.push_back(arg);
      }
    }
  }
  return positionals_;
}

// The CR LF pairs must go before PrintUtf8, which would turn each CR into "?".
void CliContext::Print(std::string_view text) {
  PrintUtf8(core::GbkToUtf8(core::ReplaceText(text, "\r\n", "\n")));
}

void CliContext::PrintUtf8(std::string_view utf8) {
  const std::string line = PrintableUtf8(utf8);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

int CliContext::Fail(int code, std::string_view message) {
  return FailUtf8(code, core::GbkToUtf8(core::ReplaceText(message, "\r\n", "\n")));
}

int CliContext::FailUtf8(int code, std::string_view utf8Message) {
  const std::string message = PrintableUtf8(utf8Message);
  std::fputs("qitong: ", err_);
  std::fwrite(message.data(), 1, message.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
  return code;
}

std::string Arg(std::string_view utf8) { return core::Utf8ToGbk(utf8); }

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::string PrintableUtf8(std::string_view utf8) {
  // Needed before the loop: in well-formed text a byte after C2 is at least 0x80, so the C1 test
  // below checks only the upper bound. C2 9B becomes "?", C2 A0 stays.
  const std::string text = platform::IsWellFormedUtf8(utf8)
                               ? std::string(utf8)
                               : platform::Utf16ToUtf8(platform::Utf8ToUtf16(utf8));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';  // U+0080-U+009F: C2 80 to C2 9F
      // Skips the trail byte, which would otherwise go out alone as ill-formed UTF-8.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// fread returns 0 at the end and on an error alike, so ferror decides. After a failure `bytes`
// still holds what was read before it.
bool ReadAll(std::FILE* in, std::string& bytes) {
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
  return std::ferror(in) == 0;
}

bool ReadSecretArgument(CliContext& ctx, const std::string& given, std::string& secret,
                        std::string& errorUtf8) {
  if (given == "-") {
    secret.clear();
    int c = 0;
    // Tells an empty line, which is accepted as an empty password, from input that ends before any
    // byte. A last line without a line feed is accepted too.
    bool any = false;
    while ((c = std::fgetc(ctx.In())) != EOF) {
      any = true;
      if (c == '\n') break;
      secret += static_cast<char>(c);
    }
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    if (!any) errorUtf8 = "标准输入没有给出密码";
    return any;
  }
  if (given.rfind("env:", 0) == 0) {
    const std::string name = given.substr(4);
    // "env:" without a name is treated as a variable that is not set; a variable set to nothing
    // gives an empty password.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {
      errorUtf8 = "环境变量 " + PrintableUtf8(name) + " 没有设置";
      return false;
    }
    secret = value;
    return true;
  }
  // A password that is itself "-" or begins with "env:" does not get here; it has to come through
  // standard input or a variable.
  secret = given;
  return true;
}

// The remembered cookie takes precedence: the runtime file is read only when there is none. With
// kNone the client is left as it was.
SessionSource LoadSavedSession(CliContext& ctx) {
  std::string cookie = api::SavedSessionCookie();
  SessionSource source = SessionSource::kRemembered;
  if (cookie.empty()) {
    cookie = core::UnscrambleText(
        platform::ReadProfileString(RuntimeSessionFile(), SessionSection(), "ck"));
    source = SessionSource::kRuntime;
  }
  if (cookie.empty()) return SessionSource::kNone;
  ctx.Client().SetCookie(cookie);
  return source;
}

bool KeepRuntimeSession(std::string_view cookie) {
  // File, section and key must match what LoadSavedSession reads, and the scrambling is what it
  // undoes.
  const std::string file = RuntimeSessionFile();
  if (cookie.empty()) return platform::DeleteFile(file);
  return platform::WriteProfileString(file, SessionSection(), "ck", core::ScrambleText(cookie));
}

int ReportUnreachable(CliContext& ctx, const api::ServiceError& error) {
  if (error.ReasonText.empty()) {
    return ctx.Fail(kExitNoService, api::NoAnswerText(api::NoAnswerReason::kUnknown, {}));
  }
  return ctx.Fail(kExitNoService, Printable(error.ReasonText));
}

int ReportError(CliContext& ctx, const api::ServiceError& error, std::string_view refusedText) {
  switch (error.Kind) {
    case api::ServiceErrorKind::kRefused:
      if (!error.Message.empty()) return ctx.Fail(kExitFailed, error.Message);
      if (!refusedText.empty()) return ctx.Fail(kExitFailed, refusedText);
      if (error.Answer.empty()) return ctx.FailUtf8(kExitFailed, "服务拒绝了请求");
      // No message to read: what the service answered, whole.
      return ctx.Fail(kExitFailed, "服务拒绝了请求："_gbk + Printable(error.Answer));
    case api::ServiceErrorKind::kNoAnswer:
      // Status 0 means no HTTP reply arrived. With any other status, say 502, the case leaves the
      // switch and is reported as an answer that could not be read, with that number.
      if (error.HttpStatus == 0) return ReportUnreachable(ctx, error);
      break;
    case api::ServiceErrorKind::kNotUnderstood:
      break;
  }
  return ctx.FailUtf8(kExitNoService, "服务的答复无法识别（HTTP " +
                                          std::to_string(error.HttpStatus) + "，不是 JSON）");
}

int ReportDone(CliContext& ctx, const api::Result<api::Done>& result) {
  if (!result) return ReportError(ctx, result.Error());
  if (!result->Message.empty()) ctx.Print(result->Message);
  return kExitOk;
}

int ReportConfirmedDone(CliContext& ctx, const api::Result<api::Done>& result) {
  if (result && result->Status != "1") {
    // Any status text but "1", the empty one included, is recast as a refusal, so the exit code is
    // kExitFailed. The HTTP status can be 0 because the refusal branch does not read it.
    return ReportError(ctx, {api::ServiceErrorKind::kRefused, result->Message, result->Answer, 0});
  }
  return ReportDone(ctx, result);
}

}  // namespace qitong::cli

// resolve and parse: the share-link commands of the command-line client.
#include "cli/share_commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "cli/interrupt_watch.h"
#include "core/config.h"
#include "core/text.h"
#include "net/abort_token.h"
#include "share/direct_link.h"
#include "share/task_text.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

int RunResolve(CliContext& ctx) {
  std::string password;
  // Taken before the positionals are counted, so that "URL --password x" leaves exactly one. The
  // flag is kept apart from the value because an absent option must not be treated like one that
  // was given.
  const bool hasPassword = ctx.TakeOption("--password", password);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong resolve SHARE_URL [--password P|-|env:NAME]");
  }
  std::string secret;
  std::string error;
  // Without the option the secret is not read at all, so the command does not wait on standard
  // input.
  if (hasPassword && !ReadSecretArgument(ctx, password, secret, error)) {
    return ctx.FailUtf8(kExitUsage, error);
  }
  const api::Result<share::DirectLink> link =
      share::ResolveShareLink(Arg(args[0]), hasPassword ? Arg(secret) : std::string());
  if (!link) {
    if (link.Error().Kind == api::ServiceErrorKind::kNoAnswer) {
      // The host could not be reached: why, as for the account host; an empty page otherwise.
      if (!link.Error().ReasonText.empty()) return ReportUnreachable(ctx, link.Error());
      return ctx.FailUtf8(kExitNoService, "无法连接服务（分享页面无应答）");
    }
    // The service's own message is preferred; the fixed text below covers a failure that came
    // without one.
    if (!link.Error().Message.empty()) return ctx.Fail(kExitFailed, link.Error().Message);
    return ctx.FailUtf8(kExitFailed, "获取失败：下载服务器没有给出直链");
  }
  ctx.Print("直链："_gbk + Printable(link->Address));
  ctx.Print("文件名："_gbk + Printable(link->FileName));
  ctx.Print("文件大小："_gbk + Printable(link->FileSize));
  return kExitOk;
}

int RunParse(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() > 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong parse [FILE|-]");
  }
  std::string bytes;
  // No argument and "-" mean the same; args.empty() must be tested first, as it guards args[0].
  if (args.empty() || args[0] == "-") {
    if (!ReadAll(ctx.In(), bytes)) return ctx.FailUtf8(kExitUsage, "无法读取标准输入");
  } else {
    std::ifstream file(args[0], std::ios::binary);
    if (!file) return ctx.FailUtf8(kExitUsage, "无法打开文件 " + args[0]);
    // An empty file gives empty text, which is still parsed and is not a usage error.
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // The same ".ke" setting as the main window's check box.
  const bool smartKeExtension =
      core::ReadConfigValue("下载设置"_gbk, "选择框_智能处理ke扩展名"_gbk) == "真"_gbk;

  // Declared outside the block because the watcher thread uses it by reference: the watch is
  // destroyed, and its thread joined, at the end of the block, before the token is read or goes
  // away.
  net::AbortToken cancel;
  size_t printed = 0;
  {
    InterruptWatch watch([&cancel] { cancel.Abort(); });
    share::ParseTaskText(
        core::Utf8ToGbk(bytes), smartKeExtension,
        [&](const share::TaskRow& row) {
          // A link that failed is listed as the new-task window lists it, with its reason as
          // a seventh field.
          std::string line = Printable(row.Name) + "\t" + Printable(row.Type) + "\t" +
                             Printable(row.Size) + "\t" + Printable(row.ShareLink) + "\t" +
                             Printable(row.Password) + "\t" + Printable(row.DirectLink);
          // Added only to failed rows: a normal row has six fields and five tabs, a failed one
          // seven fields and six tabs.
          if (row.Failed()) line += "\t" + Printable(row.FailureText);
          ctx.Print(line);
          // Standard output is fully buffered when it goes to a pipe or file; the flush hands over
          // each row at once, so an interrupt does not lose it.
          std::fflush(stdout);
          // Failed rows count too, so the number in the interrupt message equals the lines
          // printed.
          ++printed;
        },
        &cancel);
  }
  // The token is tested rather than the signal flag, so the exit code tells whether the parse was
  // really told to stop.
  if (cancel.IsAborted()) {
    return ctx.FailUtf8(kExitInterrupted,
                        "已中断（已列出 " + std::to_string(printed) + " 个任务）");
  }
  return kExitOk;
}

}  // namespace qitong::cli

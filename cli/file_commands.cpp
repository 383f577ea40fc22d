// rm, mv, desc, targets.
#include "cli/file_commands.h"

#include "core/text.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

// Arguments are checked before the session is loaded, so wrong usage gives kExitUsage even when
// nobody is logged in. The other commands keep this order too.
int RunRm(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong rm FILE_ID...");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  int result = kExitOk;
  for (const std::string& id : args) {
    const int code = ReportDone(ctx, ctx.Client().DeleteFile(Arg(id)));
    // Keeps the code of the latest failure, except that kExitNoService sticks once it is set.
    // Codes 1, 3, 1 end as 3, and 1, 0 end as 1: a later success does not hide a failure.
    if (code != kExitOk && result != kExitNoService) result = code;
  }
  return result;
}

int RunMv(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong mv FILE_ID TARGET_ID");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  // MoveFile takes the target first and the file second, the reverse of the command line. Both are
  // strings, so the compiler would not notice a swap.
  return ReportDone(ctx, ctx.Client().MoveFile(Arg(args[1]), Arg(args[0])));
}

int RunDesc(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.empty() || args.size() > 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong desc FILE_ID [TEXT]");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  const std::string id = Arg(args[0]);
  // The number of arguments decides, not the text: `desc 12 ""` sets an empty description, while
  // `desc 12` reads the current one.
  if (args.size() == 2) {
    return ReportConfirmedDone(ctx, ctx.Client().SetFileDescription(id, Arg(args[1])));
  }
  const api::Result<std::string> description = ctx.Client().FileDescription(id);
  // The fallback text is shown only for a refusal that carries no message of its own.
  if (!description) return ReportError(ctx, description.Error(), "文件不存在!"_gbk);
  // The description is the whole output: its own line breaks stay (Print makes the rest "?").
  ctx.Print(*description);
  return kExitOk;
}

int RunTargets(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong targets FILE_ID");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  const api::Result<std::vector<api::MoveTarget>> targets = ctx.Client().MoveTargets(Arg(args[0]));
  if (!targets) return ReportError(ctx, targets.Error());
  // Printed after the error check, so a failed request leaves stdout empty, while a file with no
  // other targets still gets the root row.
  ctx.Print("-1\t根目录"_gbk);
  for (const api::MoveTarget& target : *targets) {
    // Print lets tabs and line feeds through, so each field is cleaned before the separating tab
    // is added.
    ctx.Print(Printable(target.Id) + "\t" + Printable(target.Name));
  }
  return kExitOk;
}

}  // namespace qitong::cli

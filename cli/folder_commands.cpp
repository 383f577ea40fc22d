// mkdir, edit-folder, rmdir.
#include "cli/folder_commands.h"

#include "api/disk_answer.h"
#include "api/folder_operations.h"

namespace qitong::cli {

int RunMkdir(CliContext& ctx) {
  std::string description;
  ctx.TakeOption("--desc", description);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong mkdir PARENT_ID NAME [--desc TEXT]");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  int status = 0;
  const std::string answer =
      api::CreateFolder(Arg(args[0]), Arg(args[1]), Arg(description), {}, &status);
  return ReportAnswer(ctx, answer, status);
}

int RunEditFolder(CliContext& ctx) {
  std::string descriptionUtf8;
  const bool newDescription = ctx.TakeOption("--desc", descriptionUtf8);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong edit-folder ID NAME [--desc TEXT]");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string id = Arg(args[0]);
  std::string description = Arg(descriptionUtf8);
  if (!newDescription) {
    // The edit window starts from the folder's current description; so does this command.
    int status = 0;
    const std::string info = api::GetFolderInfo(id, {}, &status);
    const AnswerCheck check = CheckAnswer(ctx, info, status);
    if (!check.Ok) return check.ExitCode;
    description = api::ParseAnswer(info).GetText("info.des");
  }
  int status = 0;
  const std::string answer = api::EditFolder(id, Arg(args[1]), description, {}, &status);
  return ReportAnswer(ctx, answer, status);
}

int RunRmdir(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong rmdir ID");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  int status = 0;
  const std::string answer = api::DeleteFolder(Arg(args[0]), {}, &status);
  return ReportAnswer(ctx, answer, status);
}

}  // namespace qitong::cli

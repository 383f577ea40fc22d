// mkdir, edit-folder, rmdir.
#include "cli/folder_commands.h"

namespace qitong::cli {

int RunMkdir(CliContext& ctx) {
  std::string description;
  // The result can be ignored: without the option the description stays empty, and a missing value
  // shows up in UsageError(). The option has to be taken before Positionals(), which would reject
  // it as unknown.
  ctx.TakeOption("--desc", description);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong mkdir PARENT_ID NAME [--desc TEXT]");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  const api::Result<api::Done> created =
      ctx.Client().CreateFolder(Arg(args[0]), Arg(args[1]), Arg(description));
  // ReportDone returns kExitOk only for a successful result, which is what makes it valid to
  // dereference `created` below. It also prints the service's message first, so the id is the last
  // line.
  const int code = ReportDone(ctx, created);
  // The new folder's id, on a line of its own, for the commands that follow.
  if (code == kExitOk && !created->NewId.empty()) ctx.Print(Printable(created->NewId));
  return code;
}

int RunEditFolder(CliContext& ctx) {
  std::string descriptionUtf8;
  // Remembers whether the option was given, since the text alone cannot tell: `--desc ""` clears
  // the description, no option keeps it.
  const bool newDescription = ctx.TakeOption("--desc", descriptionUtf8);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong edit-folder ID NAME [--desc TEXT]");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  const std::string id = Arg(args[0]);
  std::string description = Arg(descriptionUtf8);
  if (!newDescription) {
    // The edit window starts from the folder's current description; so does this command.
    const api::Result<api::FolderDetails> info = ctx.Client().FolderInfo(id);
    // Stops before the edit. Going on with an unread description would send an empty one and wipe
    // the folder's text.
    if (!info) return ReportError(ctx, info.Error());
    // Passed on as the client returned it, without Arg, which is for UTF-8 from the command line.
    description = info->Description;
  }
  // EditFolder takes name and description together, so a plain rename has to send the old
  // description as well.
  return ReportConfirmedDone(ctx, ctx.Client().EditFolder(id, Arg(args[1]), description));
}

int RunRmdir(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong rmdir ID");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  // Takes a single id, unlike rm, so the exit code is simply that of the one deletion.
  return ReportDone(ctx, ctx.Client().DeleteFolder(Arg(args[0])));
}

}  // namespace qitong::cli

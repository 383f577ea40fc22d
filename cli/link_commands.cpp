// passwd and share.
#include "cli/link_commands.h"

#include "api/disk_types.h"
#include "core/text.h"

namespace qitong::cli {

namespace {

// "file" or "folder"; false for anything else.
bool ReadKind(const std::string& word, bool& isFile) {
  // Matches the whole word in exact case, so "File" is refused; isFile is written only on success
  // and otherwise keeps the caller's value.
  if (word == "file") {
    isFile = true;
    return true;
  }
  if (word == "folder") {
    isFile = false;
    return true;
  }
  return false;
}

// The link with address and password each on the one line the link text gives it.
api::ShareLink PrintableLink(api::ShareLink link) {
  link.Address = Printable(link.Address);
  link.Password = Printable(link.Password);
  return link;
}

}  // namespace

int RunPasswd(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  bool isFile = false;
  // The size tests must stand first, because the short-circuit is what guards the reads of args[0]
  // and args[2]. ReadKind sets isFile within the same condition, so it is valid from here on.
  if (ctx.UsageError() || args.size() < 3 || args.size() > 4 || !ReadKind(args[0], isFile) ||
      (args[2] != "on" && args[2] != "off")) {
    return ctx.FailUtf8(kExitUsage,
                        "用法：qitong passwd file|folder ID on|off [PASSWORD|-|env:NAME]");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  api::Client& client = ctx.Client();
  const std::string id = Arg(args[1]);
  const bool on = args[2] == "on";
  std::string password;
  // A fourth argument is used with "off" as well. Without it the current password is read and sent
  // back: "passwd file 12 off" calls FileInfo for 12, then SetFilePassword with false and the
  // password just read.
  if (args.size() == 4) {
    std::string secret;
    std::string error;
    if (!ReadSecretArgument(ctx, args[3], secret, error)) return ctx.FailUtf8(kExitUsage, error);
    password = Arg(secret);
  } else if (isFile) {
    // Without a new password the current one stays, as the password windows keep it.
    const api::Result<api::FileDetails> info = client.FileInfo(id);
    // Stopping here keeps a failed read from being sent on as an empty password.
    if (!info) return ReportError(ctx, info.Error());
    password = info->Password;
  } else {
    const api::Result<api::FolderDetails> info = client.FolderInfo(id);
    if (!info) return ReportError(ctx, info.Error());
    password = info->Password;
  }
  return ReportDone(ctx, isFile ? client.SetFilePassword(id, on, password)
                                : client.SetFolderPassword(id, on, password));
}

int RunShare(CliContext& ctx) {
  using core::literals::operator""_gbk;
  const auto& args = ctx.Positionals();
  bool isFile = false;
  if (ctx.UsageError() || args.size() != 2 || !ReadKind(args[0], isFile)) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong share file|folder ID");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone) {
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  }
  const std::string id = Arg(args[1]);
  if (isFile) {
    const api::Result<api::FileDetails> info = ctx.Client().FileInfo(id);
    if (!info) return ReportError(ctx, info.Error());
    // An answered request can still describe a file that is not there, so Exists() is tested apart
    // from the service error.
    if (!info->Exists()) return ctx.Fail(kExitFailed, "文件不存在!"_gbk);
    // The fields are cleaned before FileText() joins them, since Printable on the finished text
    // would also replace the line break between address and password.
    ctx.Print(PrintableLink(info->Link()).FileText());
    return kExitOk;
  }
  const api::Result<api::FolderDetails> info = ctx.Client().FolderInfo(id);
  if (!info) return ReportError(ctx, info.Error());
  if (!info->Exists()) return ctx.Fail(kExitFailed, "文件夹不存在!"_gbk);
  ctx.Print(PrintableLink(info->Link()).FolderText());
  return kExitOk;
}

}  // namespace qitong::cli

// passwd and share.
#include "cli/link_commands.h"

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "api/folder_operations.h"
#include "api/share_link_text.h"

namespace qitong::cli {

namespace {

// "file" or "folder"; false for anything else.
bool ReadKind(const std::string& word, bool& isFile) {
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

}  // namespace

int RunPasswd(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  bool isFile = false;
  if (ctx.UsageError() || args.size() < 3 || args.size() > 4 || !ReadKind(args[0], isFile) ||
      (args[2] != "on" && args[2] != "off")) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong passwd file|folder ID on|off [PASSWORD]");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string id = Arg(args[1]);
  const std::string passwordSwitch = args[2] == "on" ? "1" : "0";
  std::string password;
  int status = 0;
  if (args.size() == 4) {
    password = Arg(args[3]);
  } else {
    const std::string info =
        isFile ? api::GetFileInfo(id, {}, &status) : api::GetFolderInfo(id, {}, &status);
    const AnswerCheck check = CheckAnswer(ctx, info, status);
    if (!check.Ok) return check.ExitCode;
    password = api::ParseAnswer(info).GetText("info.pwd");
  }
  const std::string answer =
      isFile ? api::SetFilePassword(id, passwordSwitch, password, {}, &status)
             : api::SetFolderPassword(id, passwordSwitch, password, {}, &status);
  return ReportAnswer(ctx, answer, status);
}

int RunShare(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  bool isFile = false;
  if (ctx.UsageError() || args.size() != 2 || !ReadKind(args[0], isFile)) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong share file|folder ID");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string id = Arg(args[1]);
  int status = 0;
  const std::string info =
      isFile ? api::GetFileInfo(id, {}, &status) : api::GetFolderInfo(id, {}, &status);
  if (status == 0) return ctx.FailUtf8(kExitNoService, "无法连接服务（无应答）");
  if (api::ParseAnswer(info).TypeOf({}) != core::kJsonTypeObject) {
    return ctx.FailUtf8(kExitNoService, "服务的答复无法识别（不是 JSON）");
  }
  const api::ShareLinkText link =
      isFile ? api::FileShareLinkText(info) : api::FolderShareLinkText(info);
  if (!link.Ok) {
    return link.Message.empty() ? ctx.FailUtf8(kExitFailed, "服务拒绝了请求")
                                : ctx.Fail(kExitFailed, link.Message);
  }
  ctx.Print(link.Text);
  return kExitOk;
}

}  // namespace qitong::cli

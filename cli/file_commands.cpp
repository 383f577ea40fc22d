// rm, mv, desc, targets.
#include "cli/file_commands.h"

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

int RunRm(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.empty()) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong rm FILE_ID...");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  int result = kExitOk;
  for (const std::string& id : args) {
    int status = 0;
    const std::string answer = api::DeleteFile(Arg(id), {}, &status);
    const int code = ReportAnswer(ctx, answer, status);
    if (code != kExitOk && result != kExitNoService) result = code;
  }
  return result;
}

int RunMv(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong mv FILE_ID TARGET_ID");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  int status = 0;
  const std::string answer = api::MoveFile(Arg(args[1]), Arg(args[0]), &status);
  return ReportAnswer(ctx, answer, status);
}

int RunDesc(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.empty() || args.size() > 2) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong desc FILE_ID [TEXT]");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string id = Arg(args[0]);
  int status = 0;
  if (args.size() == 2) {
    const std::string answer = api::SetFileDescription(id, Arg(args[1]), {}, &status);
    return ReportAnswer(ctx, answer, status);
  }
  const std::string answer = api::GetFileDescription(id, {}, &status);
  if (status == 0) return ctx.FailUtf8(kExitNoService, "无法连接服务（无应答）");
  const api::DiskAnswer parsed = api::ParseUnescapedAnswer(answer);
  if (!parsed.Parsed) return ctx.FailUtf8(kExitNoService, "服务的答复无法识别（不是 JSON）");
  // The file was found when "text" is not empty; "info" is then the description.
  if (parsed.Doc.GetText("text").empty()) {
    const std::string message = api::AnswerMessage(parsed.Doc);
    return ctx.Fail(kExitFailed, message.empty() ? "文件不存在!"_gbk : message);
  }
  ctx.Print(parsed.Doc.GetText("info"));
  return kExitOk;
}

int RunTargets(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong targets FILE_ID");
  }
  if (!LoadSavedSession()) return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  int status = 0;
  const std::string answer = api::ListMoveTargets(Arg(args[0]), &status);
  if (status == 0) return ctx.FailUtf8(kExitNoService, "无法连接服务（无应答）");
  const core::JsonObject doc = api::ParseAnswer(answer);
  if (doc.TypeOf("info") != core::kJsonTypeArray) {
    if (doc.TypeOf({}) != core::kJsonTypeObject) {
      return ctx.FailUtf8(kExitNoService, "服务的答复无法识别（不是 JSON）");
    }
    const std::string message = api::AnswerMessage(doc);
    return ctx.Fail(kExitFailed, message.empty() ? "服务拒绝了请求"_gbk : message);
  }
  ctx.Print("-1\t根目录"_gbk);
  const int n = doc.Count("info");
  for (int i = 0; i < n; ++i) {
    const std::string base = "info[" + std::to_string(i) + "]";
    ctx.Print(doc.GetText(base + "['folder_id']") + "\t" + doc.GetText(base + "['folder_name']"));
  }
  return kExitOk;
}

}  // namespace qitong::cli

// ls.
#include "cli/listing_commands.h"

#include <cstdlib>
#include <vector>

#include "api/load_folder.h"
#include "core/text.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

namespace {

// Exit code and message for a listing the service did not answer completely; kExitOk when
// the listing is complete.
int CheckListing(CliContext& ctx, const api::ListingReport& report) {
  if (report.FolderPageStatus == 0) {
    // Why the folder page did not come, when the transport could tell.
    if (report.FolderPageReason != api::NoAnswerReason::kUnknown) {
      return ctx.Fail(kExitNoService, Printable(report.FolderPageReasonText));
    }
    return ctx.FailUtf8(kExitNoService, "无法连接服务（文件夹页面无应答）");
  }
  if (!report.FolderMarkerFound) {
    return ctx.FailUtf8(kExitFailed, "文件夹页面无法识别（HTTP " +
                                         std::to_string(report.FolderPageStatus) +
                                         "）：登录可能已过期，请重新登录");
  }
  if (!report.FilesComplete) {
    const int code = report.FilesRefused ? kExitFailed : kExitNoService;
    return ctx.Fail(code, "文件列表不完整（第"_gbk + std::to_string(report.FilePageRequests) +
                              "页）："_gbk + report.FileEndMessage);
  }
  return kExitOk;
}

// A field of a tab-separated line: tabs and line breaks inside become spaces, every other
// control character "?" (Printable).
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return Printable(text);
}

}  // namespace

int RunLs(CliContext& ctx) {
  const bool json = ctx.TakeFlag("--json");
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() > 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong ls [FOLDER_ID] [--json]");
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone)
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string folderId = args.empty() ? std::string("-1") : Arg(args[0]);

  // QITONG_SEQUENTIAL_LISTING set (not empty): one request after another, as the client listed
  // before it asked several at once (for benchmarks).
  const char* sequential = std::getenv("QITONG_SEQUENTIAL_LISTING");
  api::ListingOptions oneAtATime;
  oneAtATime.MaxInFlight = 1;
  const api::FolderContent content =
      sequential != nullptr && *sequential != '\0'
          ? ctx.Client().ReadFolderProgressive(folderId, {}, oneAtATime)
          : ctx.Client().ReadFolder(folderId);
  if (const int code = CheckListing(ctx, content.Report); code != kExitOk) return code;
  if (content.Report.FolderInfoFailures > 0) {
    ctx.FailUtf8(kExitOk, std::to_string(content.Report.FolderInfoFailures) +
                              " 个文件夹的信息无法读取（备注、密码、外链为空）");
  }

  if (json) {
    // The documents' writer escapes every control character of a string (U+0000-U+001F,
    // U+007F-U+009F) as \uXXXX, so the text goes out as it is.
    ctx.Print("{\"folders\":" + content.FolderListJson() + ",\"files\":" + content.FileListJson() +
              "}");
    return kExitOk;
  }
  for (const api::FolderEntry& folder : content.Folders) {
    ctx.Print("folder\t" + Field(folder.Id) + "\t" + Field(folder.Name) + "\t\t");
  }
  for (const api::FileEntry& file : content.Files) {
    ctx.Print("file\t" + Field(file.Id) + "\t" + Field(file.Name) + "\t" + Field(file.Size) + "\t" +
              Field(file.Time));
  }
  return kExitOk;
}

}  // namespace qitong::cli

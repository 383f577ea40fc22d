// get, put and queue: the transfer commands of the command-line client.
#include "cli/transfer_commands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/service_result.h"
#include "api/service_settings.h"
#include "cli/interrupt_watch.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "share/direct_link.h"
#include "share/task_text.h"
#include "transfer/download_service.h"
#include "transfer/download_settings.h"
#include "transfer/folder_tree.h"
#include "transfer/folder_upload.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "transfer/saved_lists.h"
#include "transfer/upload_file.h"
#include "transfer/upload_service.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

namespace {

// What the transfer services tell, on the terminal: failures on stderr, the progress as a bar
// redrawn in place on a terminal or as one line per refresh otherwise.
class CliTransferEvents : public transfer::DownloadEvents, public transfer::UploadEvents {
 public:
  explicit CliTransferEvents(std::FILE* err) : err_(err), terminal_(isatty(fileno(err)) != 0) {}

  // The terminal keeps no clipboard: the message says what failed, with the link to try again.
  void LinkDead(const transfer::DownloadItem& item, const std::string& reason) override {
    std::string text = "下载文件失败，下载地址已失效！\r\n链接:"_gbk + item.ShareLink;
    if (!item.Password.empty()) text += "\r\n密码:"_gbk + item.Password;
    if (!reason.empty()) text += "\r\n" + reason;
    std::lock_guard<std::mutex> lock(mutex_);
    EndBar();
    PrintLines(text);
  }
  void ItemFailed(const transfer::DownloadItem& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    EndBar();
    // A link whose pages could not be read has no name yet: the link names it.
    const std::string& name = item.FileName.empty() ? item.ShareLink : item.FileName;
    std::fprintf(err_, "qitong: %s: %s\n", Utf8(name).c_str(), Utf8(item.FailureText).c_str());
  }
  void Progress(const transfer::ProgressSnapshot& view) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string line = Utf8(view.FileName) + "  ";
    if (view.Total > 0) {
      line += transfer::FormatSize(view.Received) + " / " + transfer::FormatSize(view.Total) +
              "  " + transfer::PercentText(view.Received, view.Total);
    } else {
      line += transfer::FormatSize(view.Received);
    }
    line += "  " + transfer::FormatSize(view.Speed) + "/s";
    if (view.RunningTasks > 1) {
      line += "  （" + std::to_string(view.RunningTasks) + " 个任务，共 " +
              transfer::FormatSize(view.RunSpeed) + "/s）";
    }
    if (terminal_) {
      std::string bar;
      if (view.Total > 0) {
        const int filled = static_cast<int>(20.0 * static_cast<double>(view.Received) /
                                            static_cast<double>(view.Total));
        bar = "[" + std::string(std::clamp(filled, 0, 20), '#') +
              std::string(20 - std::clamp(filled, 0, 20), '-') + "] ";
      }
      std::fprintf(err_, "\r\033[K%s%s", bar.c_str(), line.c_str());
      barOpen_ = true;
      if (view.Final) EndBar();
    } else {
      std::fprintf(err_, "%s\n", line.c_str());
    }
    std::fflush(err_);
  }
  // The file being uploaded, drawn as a download is.
  void ItemProgress(const transfer::UploadProgress& view) override {
    Progress({view.ItemId, view.FileName, view.Total, view.Sent, view.Speed, view.Final});
  }
  // What the service made of each upload (the exit code of put is decided on it).
  void ItemAnswered(const transfer::UploadItem& item,
                    const api::Result<api::Done>& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert_or_assign(item.Id, result);
  }
  std::optional<api::Result<api::Done>> AnswerOf(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(id);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    EndBar();
  }

 private:
  static std::string Utf8(const std::string& text) { return core::GbkToUtf8(Printable(text)); }
  // Each line of `text` (lines end with CR LF or LF) as a line of its own, "qitong: " first;
  // empty lines are left out.
  void PrintLines(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) std::fprintf(err_, "qitong: %s\n", Utf8(line).c_str());
      start = end + 1;
    }
  }
  void EndBar() {
    if (barOpen_) std::fputc('\n', err_);
    barOpen_ = false;
  }

  std::mutex mutex_;
  std::FILE* err_;
  bool terminal_;
  bool barOpen_ = false;
  std::map<std::uint64_t, api::Result<api::Done>> answers_;
};

// The absolute form of a directory or file given on the command line, as a path of the system
// that keeps every byte of the name (one that is not valid UTF-8 too). Through char8_t: a path
// made from plain chars is in the system's narrow code page, which on Windows need not be UTF-8.
std::string AbsolutePath(const std::string& nativeArg) {
  try {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::absolute(std::u8string(nativeArg.begin(), nativeArg.end()), error);
    if (error) return platform::FromNativePath(nativeArg);
    const std::u8string normal = path.lexically_normal().generic_u8string();
    return platform::FromNativePath(std::string(normal.begin(), normal.end()));
  } catch (const std::exception&) {  // a name the system cannot convert
    return platform::FromNativePath(nativeArg);
  }
}

// The settings of the configuration file into the client's switches (".ke" names, resume, fixed
// directory).
transfer::DownloadSettings LoadDownloadSettings(CliContext& ctx) {
  return transfer::LoadSettings(transfer::DownloadSettings{}, ctx.Client().Switches());
}

// "-j N": the files a run transfers at once, 1 to 10 (default: the settings' number). False when
// the value is no such number.
bool TakeTasksOption(CliContext& ctx, std::optional<int>& tasks) {
  std::string text;
  if (!ctx.TakeOption("-j", text)) return true;
  tasks = transfer::TasksOfText(text);
  return tasks.has_value();
}

// The share links that were resolved while the argument of get was parsed, so that the worker
// does not walk each chain a second time, and the kind of every failure, for the exit code.
class ParsedLinks {
 public:
  void Add(const share::TaskRow& row) {
    if (!row.ShareLink.empty()) rows_[row.ShareLink] = row;
  }
  // A folder share that listed no file: not queued, but listed with the failures and counted in
  // the exit code.
  void Skip(const share::TaskRow& row) {
    skipped_.push_back(row);
    if (row.Failure && !row.Failure->Refused()) noAnswer_ = true;
  }
  const std::vector<share::TaskRow>& Skipped() const { return skipped_; }
  // A resolver for the download worker: the address found by the parse (once per link), or the
  // walk of the chain for a link the parse did not see. The worker's tasks, several at once.
  transfer::ReasonedResolveFunction Resolver() {
    return [this](const std::string& link, const std::string& password, std::string& fileName,
                  std::string& fileSize, std::string& errorText,
                  std::string& unreachable) -> std::string {
      std::optional<share::TaskRow> parsed;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rows_.find(link);
        if (it != rows_.end()) {
          parsed = it->second;
          rows_.erase(it);
        }
      }
      // A row whose probe alone found no address is resolved again, as the window's rows are.
      if (parsed && (!parsed->DirectLink.empty() || parsed->Failed())) {
        if (parsed->Failure) {
          errorText = parsed->Failure->Message;
          if (parsed->Failure->Kind == api::ServiceErrorKind::kNoAnswer) noAnswer_ = true;
          unreachable = parsed->Failure->ReasonText;
        }
        return parsed->DirectLink;
      }
      bool noAnswer = false;
      api::Reply last;
      std::string address =
          share::ResolveDirectLink(link, password, fileName, fileSize, errorText, &noAnswer, &last);
      if (noAnswer) noAnswer_ = true;
      unreachable = share::UnreachableText(noAnswer, last);
      return address;
    };
  }
  // True when a link failed because the share host did not answer.
  bool NoAnswer() const { return noAnswer_; }

 private:
  std::mutex mutex_;
  std::map<std::string, share::TaskRow> rows_;
  std::atomic<bool> noAnswer_{false};
  std::vector<share::TaskRow> skipped_;
};

// Rows of the download list for one argument of get: appended to `downloads`. False (after
// printing why) when nothing can be downloaded.
bool QueueGetArgument(CliContext& ctx, const std::string& argument, const std::string& password,
                      bool hasPassword, const std::string& dir, transfer::DownloadList& downloads,
                      ParsedLinks& parsed, int& exitCode) {
  std::string text;
  if (argument == "-") {
    std::string bytes;
    if (!ReadAll(ctx.In(), bytes)) {
      exitCode = ctx.FailUtf8(kExitUsage, "无法读取标准输入");
      return false;
    }
    text = core::Utf8ToGbk(bytes);
  } else if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos) {
    // A file of the own disk: its share link and password from the file information.
    if (LoadSavedSession(ctx) == SessionSource::kNone) {
      exitCode = ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
      return false;
    }
    const api::Result<api::FileDetails> info = ctx.Client().FileInfo(argument);
    if (!info) {
      if (info.Error().Unreachable()) {
        exitCode = ReportUnreachable(ctx, info.Error());
      } else if (!info.Error().Refused()) {
        exitCode = ctx.FailUtf8(kExitNoService, "获取文件信息失败");
      } else {
        exitCode = ctx.Fail(kExitFailed, "下载失败："_gbk + Printable(info.Error().Message));
      }
      return false;
    }
    if (info->ShareBase.empty() || info->ShareCode.empty()) {
      exitCode = ctx.FailUtf8(kExitFailed, "文件不存在");
      return false;
    }
    const std::string pwd = info->DownloadPassword();
    text = info->ShareAddress() + (pwd.empty() ? std::string() : "密码:"_gbk + pwd);
  } else {
    text = Arg(argument);
    if (hasPassword) text += "密码:"_gbk + Arg(password);
  }

  int rows = 0;
  const std::string shareDomain = api::ShareDomain();
  for (const share::TaskRow& row :
       share::ParseTaskText(text, ctx.Client().Switches().SmartKeExtension)) {
    if (row.ShareLink.empty() && row.DirectLink.empty()) continue;
    // A folder share that listed no file is no download: its row only says why.
    if (row.Failed() &&
        share::ClassifyTaskLink(row.ShareLink, shareDomain) == share::TaskLinkKind::kFolderShare) {
      parsed.Skip(row);
      continue;
    }
    parsed.Add(row);
    downloads.AppendNumbered(transfer::WaitingDownload(row.Name, row.Size, row.ShareLink,
                                                       row.Password, dir, row.DirectLink));
    ++rows;
  }
  if (rows == 0) {
    // The last folder share that listed no file says why.
    const std::optional<api::ServiceError> folderFailure =
        parsed.Skipped().empty() ? std::nullopt : parsed.Skipped().back().Failure;
    if (folderFailure && !folderFailure->ReasonText.empty()) {
      exitCode = ReportUnreachable(ctx, *folderFailure);
    } else if (folderFailure && !folderFailure->Refused()) {
      exitCode = ctx.FailUtf8(kExitNoService, "无法连接服务（分享页面无应答）");
    } else if (folderFailure) {
      exitCode =
          ctx.Fail(kExitFailed, "没有找到可以下载的文件："_gbk + Printable(folderFailure->Message));
    } else {
      exitCode = ctx.FailUtf8(kExitFailed, "没有找到可以下载的文件");
    }
    return false;
  }
  return true;
}

// Notes that items came or went (one finished, one deleted); progress (changes of
// an item) does not count. Called with the list's lock held: only a flag is set here.
class RowMoveFlag : public transfer::ItemListObserver<transfer::DownloadItem> {
 public:
  void ItemInserted(int, const transfer::DownloadItem&) override { moved_.store(true); }
  void ItemRemoved(int, std::uint64_t) override { moved_.store(true); }
  void ItemChanged(int, const transfer::DownloadItem&) override {}
  void ItemsReset(const std::vector<transfer::DownloadItem>&) override { moved_.store(true); }
  // True once since the last call when rows moved.
  bool Take() { return moved_.exchange(false); }

 private:
  std::atomic<bool> moved_{false};
};

// Runs the download worker over `downloads` until it ends; Ctrl-C stops it. True when
// interrupted. With `saveAsRowsMove`, both lists are saved in the configuration file within a
// moment of every row that finishes or is dropped, so that a killed process keeps its queue.
bool RunDownloads(CliContext& ctx, transfer::DownloadList& downloads,
                  transfer::DownloadList& completed, CliTransferEvents& ui,
                  bool saveAsRowsMove = false, transfer::ReasonedResolveFunction resolve = {}) {
  transfer::DownloadService service(downloads, completed, ui, ctx.Client().Switches());
  if (resolve) service.SetResolver(std::move(resolve));
  InterruptWatch watch([&service] { service.StopDownloads(); });
  RowMoveFlag moves;
  if (saveAsRowsMove) {
    downloads.AddObserver(&moves);
    completed.AddObserver(&moves);
  }
  if (service.StartDownloads()) {
    while (saveAsRowsMove && service.RunActive()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (moves.Take()) transfer::SaveTransferLists(downloads, completed);
    }
    service.WaitForRun();
  }
  if (saveAsRowsMove) {
    downloads.RemoveObserver(&moves);
    completed.RemoveObserver(&moves);
  }
  ui.Finish();
  return InterruptWatch::Interrupted();
}

// The progress line of a walk over a tree: redrawn in place on a terminal, else one line per
// folder (and at the end of the files).
class TreeProgressLine {
 public:
  explicit TreeProgressLine(std::FILE* err) : err_(err), terminal_(isatty(fileno(err)) != 0) {}
  void Show(const std::string& utf8, bool force) {
    if (terminal_) {
      std::fprintf(err_, "\r\033[K%s", utf8.c_str());
      open_ = true;
    } else if (force) {
      std::fprintf(err_, "%s\n", utf8.c_str());
    }
    std::fflush(err_);
  }
  void End() {
    if (open_) std::fputc('\n', err_);
    open_ = false;
  }

 private:
  std::FILE* err_;
  bool terminal_;
  bool open_ = false;
};

// What a service error says, for a line of the run (code page 936): the service's message, why
// nothing came, or that the answer could not be read.
std::string ServiceFailureText(const api::ServiceError& error) {
  if (!error.Message.empty()) return error.Message;
  if (error.Kind == api::ServiceErrorKind::kRefused) return "服务拒绝了请求"_gbk;
  if (error.Kind == api::ServiceErrorKind::kNoAnswer && error.HttpStatus == 0) {
    return error.ReasonText.empty() ? api::NoAnswerText(api::NoAnswerReason::kUnknown, {})
                                    : error.ReasonText;
  }
  return "服务的答复无法识别（HTTP "_gbk + std::to_string(error.HttpStatus) + "）"_gbk;
}

// The exit code of a service error: 3 when nothing (or nothing readable) came back, else 1.
int ExitCodeOf(const api::ServiceError& error) {
  return error.Refused() ? kExitFailed : kExitNoService;
}

// get --recursive FOLDER_ID: the folder's tree below `dir` + its name, resumed where a file is
// partial, skipping what lies complete already.
int RunGetTree(CliContext& ctx, const std::string& folderArg, const std::string& dir) {
  if (LoadSavedSession(ctx) == SessionSource::kNone)
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);
  const std::string folderId = Arg(folderArg);
  if (folderId != "-1" &&
      (folderId.empty() || folderId.find_first_not_of("0123456789") != std::string::npos)) {
    // A share link is no folder id: sent as one, it would be answered 文件夹不存在.
    return ctx.FailUtf8(kExitUsage,
                        "用法：qitong get --recursive FOLDER_ID [--dir DIR] [-j N]\n"
                        "FOLDER_ID 是网盘文件夹的数字 ID；分享的文件夹请用 qitong get SHARE_URL");
  }
  std::string subDir;
  if (folderId != "-1") {
    const api::Result<api::FolderDetails> info = ctx.Client().FolderInfo(folderId);
    if (!info) {
      if (info.Error().Unreachable()) return ReportUnreachable(ctx, info.Error());
      return ctx.Fail(ExitCodeOf(info.Error()),
                      "文件夹信息无法读取："_gbk + Printable(info.Error().Message));
    }
    if (!info->Exists()) return ctx.FailUtf8(kExitFailed, "文件夹不存在");
    subDir = transfer::SafeFolderName(info->Name) + "/";
  }

  TreeProgressLine line(ctx.Err());
  const transfer::TreeProgressFunction progress = [&line](const transfer::TreeProgress& done) {
    const bool listing = done.FilesChecked == 0;
    line.Show("文件夹 " + std::to_string(done.FoldersListed) + "，文件 " +
                  std::to_string(done.FilesFound) +
                  (listing ? std::string() : "，已检查 " + std::to_string(done.FilesChecked)),
              listing || done.FilesChecked == done.FilesFound);
    return !InterruptWatch::Interrupted();
  };
  transfer::DiskTree tree;
  transfer::DownloadList downloads(transfer::DownloadListName());
  transfer::DownloadList completed(transfer::CompletedListName());
  int failedFiles = 0;
  transfer::TreeQueueOutcome queued;
  {
    InterruptWatch watch([] {});
    transfer::ListDiskTree(ctx.Client(), folderId, subDir, tree, progress);
    if (!tree.Cancelled) {
      queued = transfer::QueueDiskTree(
          ctx.Client(), tree, dir, downloads,
          [&ctx, &line, &failedFiles](const transfer::TreeFile& file,
                                      const std::optional<api::ServiceError>& error) {
            line.End();
            ++failedFiles;
            ctx.Fail(kExitFailed,
                     Printable(file.SubDir + file.Name) + "："_gbk +
                         (error ? Printable(ServiceFailureText(*error)) : "文件不存在"_gbk));
          },
          progress);
    }
    line.End();
  }
  if (tree.Cancelled || InterruptWatch::Interrupted()) {
    return ctx.FailUtf8(kExitInterrupted, "已停止：再次运行同一命令可继续");
  }
  if (tree.Short && tree.LeftOut.empty()) {
    ctx.Fail(kExitOk, "文件夹列表不完整："_gbk + Printable(tree.Short->Message));
  }
  for (const std::string& cut : tree.LeftOut) {
    ctx.Fail(kExitOk, "文件夹列表不完整："_gbk + Printable(cut));
  }
  ctx.PrintUtf8("文件夹 " + std::to_string(tree.SubDirs.size()) + " 个，文件 " +
                std::to_string(tree.Files.size()) + " 个：下载 " + std::to_string(queued.Added) +
                " 个，本地已有 " + std::to_string(queued.AlreadyLocal) + " 个，已在列表 " +
                std::to_string(queued.AlreadyQueued) + " 个，无法加入 " +
                std::to_string(queued.Failed) + " 个");

  const int queuedCount = downloads.Count();
  CliTransferEvents ui(ctx.Err());
  bool stopped = false;
  if (queuedCount > 0) stopped = RunDownloads(ctx, downloads, completed, ui);
  for (const transfer::DownloadItem& item : completed.Items()) {
    ctx.Print("完成\t"_gbk + Printable(transfer::LocalFileOf(item)));
  }
  if (stopped) {
    return ctx.FailUtf8(kExitInterrupted, "已停止：再次运行同一命令可继续");
  }
  for (const transfer::DownloadItem& item : downloads.Items()) {
    ctx.Print("失败\t"_gbk + Printable(transfer::LocalFileOf(item)) + "\t" +
              Printable(transfer::ProgressText(item)));
  }
  if (queuedCount > 0) {
    ctx.PrintUtf8("下载完成 " + std::to_string(completed.Count()) + " 个，失败 " +
                  std::to_string(downloads.Count()) + " 个");
  }
  if (tree.Short) return ExitCodeOf(*tree.Short);
  if (completed.Count() != queuedCount || failedFiles > 0) return kExitFailed;
  return kExitOk;
}

// put --recursive LOCAL_DIR: the folder's tree below the disk folder `folderId`.
int RunPutTree(CliContext& ctx, const std::string& localArg, const std::string& folderId) {
  const std::string localDir = AbsolutePath(localArg);
  if (!transfer::IsDirectory(localDir)) {
    return ctx.FailUtf8(kExitUsage, "不是文件夹：" + localArg);
  }
  if (LoadSavedSession(ctx) == SessionSource::kNone)
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);

  TreeProgressLine line(ctx.Err());
  transfer::FolderUploadPlan plan;
  {
    InterruptWatch watch([] {});
    plan = transfer::PlanFolderUpload(
        ctx.Client(), localDir, Arg(folderId), [&line](int folders, int files) {
          line.Show("文件夹 " + std::to_string(folders) + "，待上传文件 " + std::to_string(files),
                    true);
          return !InterruptWatch::Interrupted();
        });
    line.End();
  }
  if (plan.Cancelled) return ctx.FailUtf8(kExitInterrupted, "已停止：再次运行同一命令可继续");
  int exitCode = kExitOk;
  for (const transfer::RefusedUpload& refused : plan.Refused) {
    ctx.Fail(kExitFailed,
             "跳过 "_gbk + Printable(refused.Path) + "："_gbk + Printable(refused.Reason));
    exitCode = kExitFailed;
  }
  if (plan.Failure && !plan.Failure->Refused() && !plan.Failure->ReasonText.empty()) {
    ctx.Fail(kExitNoService, Printable(plan.Failure->ReasonText));
  }
  ctx.PrintUtf8("新建文件夹 " + std::to_string(plan.FoldersMade) + " 个，已有文件夹 " +
                std::to_string(plan.FoldersReused) + " 个；上传 " +
                std::to_string(plan.Files.size()) + " 个文件，网盘已有 " +
                std::to_string(plan.AlreadyThere) + " 个，跳过 " +
                std::to_string(plan.Refused.size()) + " 个");

  transfer::UploadList uploads(transfer::UploadListName());
  CliTransferEvents ui(ctx.Err());
  transfer::UploadService service(uploads, ui, ctx.Client());
  for (const transfer::PlannedUpload& file : plan.Files) {
    std::vector<transfer::RefusedUpload> refused;
    if (!service.AddUploadFile(file.Path, file.FolderId, &refused)) {
      ctx.Fail(kExitFailed, "跳过 "_gbk + Printable(file.Path) +
                                (refused.empty() ? std::string()
                                                 : "："_gbk + Printable(refused.front().Reason)));
      exitCode = kExitFailed;
    }
  }
  bool noAnswer = plan.Failure && !plan.Failure->Refused();
  if (!uploads.Empty()) {
    {
      InterruptWatch watch([&service] { service.CancelUpload(); });
      if (service.StartUpload()) service.WaitForUpload();
    }
    int done = 0;
    int failed = 0;
    for (const transfer::UploadItem& item : uploads.Items()) {
      const std::optional<api::Result<api::Done>> answer = ui.AnswerOf(item.Id);
      const std::string text = Printable(transfer::LocalFileOf(item)) + "\t" +
                               Printable(transfer::UploadStateText(item));
      if (!answer || !answer->Ok()) {
        ++failed;
        if (exitCode == kExitOk) exitCode = kExitFailed;
        if (answer && !answer->Error().Refused()) noAnswer = true;
      } else {
        ++done;
      }
      ctx.Print(text);
    }
    ctx.PrintUtf8("上传完成 " + std::to_string(done) + " 个，失败 " + std::to_string(failed) +
                  " 个");
  }
  if (InterruptWatch::Interrupted()) return kExitInterrupted;
  return noAnswer ? kExitNoService : exitCode;
}

}  // namespace

int RunGet(CliContext& ctx) {
  std::string password;
  std::string dirArg;
  const bool hasPassword = ctx.TakeOption("--password", password);
  const bool hasDir = ctx.TakeOption("--dir", dirArg);
  const bool resume = ctx.TakeFlag("--resume");
  const bool recursive = ctx.TakeFlag("--recursive");
  std::optional<int> tasks;
  const bool tasksOk = TakeTasksOption(ctx, tasks);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || !tasksOk || args.size() != 1 || (recursive && hasPassword)) {
    return ctx.FailUtf8(
        kExitUsage,
        "用法：qitong get FILE_ID|SHARE_URL|- [--password P|-|env:NAME] [--dir DIR] "
        "[--resume] [-j N]\n      qitong get --recursive FOLDER_ID [--dir DIR] [-j N]\n"
        "-j N：同时下载的任务数（1 到 10，默认取设置）");
  }
  LoadDownloadSettings(ctx);
  if (tasks) ctx.Client().Switches().DownloadTasks = *tasks;
  // A tree is always continued where a file of it was left partial: a second run completes it.
  ctx.Client().Switches().ResumeDownloads = resume || recursive;
  const std::string dir = transfer::WithTrailingSlash(AbsolutePath(hasDir ? dirArg : "."));
  if (!transfer::EnsureDirectory(dir)) {
    return ctx.Fail(kExitUsage, "该位置不能进行保存："_gbk + dir);
  }
  if (recursive) return RunGetTree(ctx, args[0], dir);
  if (hasPassword) {
    if (password == "-" && args[0] == "-") {
      return ctx.FailUtf8(kExitUsage, "外链文本和密码不能都从标准输入读取");
    }
    std::string error;
    std::string secret;
    if (!ReadSecretArgument(ctx, password, secret, error)) return ctx.FailUtf8(kExitUsage, error);
    password = std::move(secret);
  }

  transfer::DownloadList downloads(transfer::DownloadListName());
  transfer::DownloadList completed(transfer::CompletedListName());
  int exitCode = kExitOk;
  ParsedLinks parsed;
  if (!QueueGetArgument(ctx, args[0], password, hasPassword, dir, downloads, parsed, exitCode)) {
    return exitCode;
  }

  const int queued = downloads.Count();
  CliTransferEvents ui(ctx.Err());
  const bool stopped = RunDownloads(ctx, downloads, completed, ui, false, parsed.Resolver());
  for (const transfer::DownloadItem& item : completed.Items()) {
    ctx.Print("完成\t"_gbk + Printable(transfer::LocalFileOf(item)));
  }
  if (stopped) {
    for (const transfer::DownloadItem& item : downloads.Items()) {
      ctx.Print("已停止\t"_gbk + Printable(transfer::LocalFileOf(item)));
    }
    return ctx.FailUtf8(kExitInterrupted, "已停止：未完成的文件已保留，加 --resume 可继续下载");
  }
  for (const transfer::DownloadItem& item : downloads.Items()) {
    ctx.Print("失败\t"_gbk + Printable(transfer::LocalFileOf(item)) + "\t" +
              Printable(transfer::ProgressText(item)));
  }
  for (const share::TaskRow& row : parsed.Skipped()) {
    ctx.Print("失败\t"_gbk + Printable(row.ShareLink) + "\t" + Printable(row.FailureText));
  }
  // Rows whose link could not be resolved stay, failed, and are listed above with the rest.
  if (completed.Count() == queued && parsed.Skipped().empty()) return kExitOk;
  return parsed.NoAnswer() ? kExitNoService : kExitFailed;
}

int RunPut(CliContext& ctx) {
  std::string folder = "-1";
  ctx.TakeOption("--folder", folder);
  const bool recursive = ctx.TakeFlag("--recursive");
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.empty() || (recursive && args.size() != 1)) {
    return ctx.FailUtf8(kExitUsage,
                        "用法：qitong put FILE... [--folder ID]\n"
                        "      qitong put --recursive LOCAL_DIR [--folder ID]");
  }
  if (recursive) return RunPutTree(ctx, args[0], folder);
  if (LoadSavedSession(ctx) == SessionSource::kNone)
    return ctx.FailUtf8(kExitFailed, kNotLoggedInUtf8);

  transfer::UploadList uploads(transfer::UploadListName());
  CliTransferEvents ui(ctx.Err());
  transfer::UploadService service(uploads, ui, ctx.Client());
  int exitCode = kExitOk;
  for (const std::string& file : args) {
    std::vector<transfer::RefusedUpload> refused;
    if (!service.AddUploadFile(AbsolutePath(file), Arg(folder), &refused)) {
      const std::string reason =
          refused.empty() ? "空文件、目录、不存在或超过 100MB"_gbk : refused.front().Reason;
      ctx.Fail(kExitFailed, "跳过 "_gbk + Printable(Arg(file)) + "："_gbk + reason);
      exitCode = kExitFailed;
    }
  }
  if (uploads.Empty()) return exitCode;

  {
    InterruptWatch watch([&service] { service.CancelUpload(); });
    if (service.StartUpload()) service.WaitForUpload();
  }
  bool noAnswer = false;
  for (const transfer::UploadItem& item : uploads.Items()) {
    std::string line = Printable(item.FileName) + "\t" + Printable(transfer::UploadStateText(item));
    const std::optional<api::Result<api::Done>> answer = ui.AnswerOf(item.Id);
    if (answer && answer->Ok()) {
      // The new file's id, for the commands that follow (rm, mv, share).
      if (!(*answer)->NewId.empty()) line += "\t" + Printable((*answer)->NewId);
    } else {
      if (exitCode == kExitOk) exitCode = kExitFailed;
      if (answer && !answer->Error().Refused()) noAnswer = true;
    }
    ctx.Print(line);
  }
  if (InterruptWatch::Interrupted()) return kExitInterrupted;
  return noAnswer ? kExitNoService : exitCode;
}

int RunQueue(CliContext& ctx) {
  std::optional<int> tasks;
  const bool tasksOk = TakeTasksOption(ctx, tasks);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || !tasksOk || args.size() != 1 ||
      (args[0] != "list" && args[0] != "start" && args[0] != "clear") ||
      (tasks && args[0] != "start")) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong queue list|start [-j N]|clear");
  }
  transfer::DownloadList downloads(transfer::DownloadListName());
  transfer::DownloadList completed(transfer::CompletedListName());
  transfer::LoadList(downloads);
  transfer::LoadList(completed);

  if (args[0] == "list") {
    for (const transfer::DownloadList* list : {&downloads, &completed}) {
      ctx.Print((list == &downloads ? "下载列表"_gbk : "下载完成"_gbk) +
                std::to_string(list->Count()));
      for (const transfer::DownloadItem& item : list->Items()) {
        ctx.Print(transfer::SerialText(item.Serial) + "\t" + Printable(item.FileName) + "\t" +
                  Printable(transfer::SizeText(item)) + "\t" +
                  Printable(transfer::ProgressText(item)) + "\t" +
                  Printable(transfer::LocalFileOf(item)));
      }
    }
    return kExitOk;
  }
  if (args[0] == "clear") {
    completed.Clear();
    if (!transfer::SaveList(completed)) return ctx.FailUtf8(kExitFailed, "无法写入配置文件");
    return kExitOk;
  }

  LoadDownloadSettings(ctx);
  if (tasks) ctx.Client().Switches().DownloadTasks = *tasks;
  if (downloads.Empty()) {
    ctx.PrintUtf8("下载列表为空");
    return kExitOk;
  }
  // Each row keeps the folder the window chose for it. A row that names none, or a folder that
  // is gone, saves into the working directory, as get without --dir does (the window would use
  // its default download folder instead).
  const std::string here = transfer::WithTrailingSlash(AbsolutePath("."));
  for (const transfer::DownloadItem& item : downloads.Items()) {
    if (item.SaveDir.empty() || !transfer::IsDirectory(item.SaveDir)) {
      downloads.Update(item.Id, [&here](transfer::DownloadItem& row) { row.SaveDir = here; });
    }
  }
  CliTransferEvents ui(ctx.Err());
  const bool stopped = RunDownloads(ctx, downloads, completed, ui, true);
  const bool saved = transfer::SaveTransferLists(downloads, completed);
  if (!saved) return ctx.FailUtf8(kExitFailed, "无法写入配置文件");
  if (stopped) return ctx.FailUtf8(kExitInterrupted, "已停止：下载列表已保存");
  for (const transfer::DownloadItem& item : downloads.Items()) {
    ctx.Print("失败\t"_gbk + Printable(item.FileName) + "\t" +
              Printable(transfer::ProgressText(item)));
  }
  return downloads.Empty() ? kExitOk : kExitFailed;
}

}  // namespace qitong::cli

// Adding download tasks from within the main window: files of the disk (QueueDiskFiles) and
// rows of the completed list (RequeueCompleted).
#include "transfer/download_queue.h"

#include "core/text.h"
#include "transfer/download_row.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The save directory of QueueDiskFiles, ending with "/"; empty when nothing is to be queued.
std::string DecideSaveDirectory(bool useFixedDir, TransferUi& ui) {
  std::string dir;
  if (useFixedDir) {
    dir = ui.FixedDownloadDirText();
    if (dir.empty()) {
      dir = DefaultDownloadDir();
      ui.SetFixedDownloadDirText(dir);
    }
    if (!IsDirectory(dir) && !EnsureDirectory(dir)) {
      dir = DefaultDownloadDir();
      ui.SetFixedDownloadDirText(dir);
      EnsureDirectory(dir);
    }
    return WithTrailingSlash(dir);
  }
  std::optional<std::string> chosen = ui.ChooseSaveDirectory();
  if (!chosen) return {};
  dir = WithTrailingSlash(*chosen);
  if (!IsDirectory(dir)) {
    ui.ShowMessage("该位置不能进行保存\r\n"_gbk + dir, "提示"_gbk, MessageIcon::kInformation);
    return {};
  }
  return dir;
}

}  // namespace

std::string SmartKeName(std::string_view name, bool smartKe) {
  std::string result(name);
  if (!smartKe || !EndsWith(result, ".ke")) return result;
  std::string base = result.substr(0, result.size() - 3);
  if (core::FileExtension(base).empty()) return result;
  if (EndsWith(base, ".*")) base.resize(base.size() - 2);
  return base;
}

void ShowTabCount(TransferUi& ui, int page, const RowList& list) {
  ui.SetTabCount(page, page == 1 ? "下载列表"_gbk : "下载完成"_gbk, list.Count());
}

int QueueDiskFiles(api::Client& client, const DiskSelection& selection, RowList& downloads,
                   TransferUi& ui, const FileInfoFunction& fileInfo) {
  if (selection.selectedDiskRow == -1) return 0;
  if (selection.selectedIsFolder) {
    ui.ShowMessage("不能直接下载文件夹"_gbk, "提示"_gbk, MessageIcon::kInformation);
    return 0;
  }
  const std::string dir = DecideSaveDirectory(client.Switches().UseFixedDownloadDir, ui);
  if (dir.empty()) return 0;

  FileInfoFunction askInfo = fileInfo;
  if (!askInfo) askInfo = [&client](const std::string& fileId) { return client.FileInfo(fileId); };
  const bool smartKe = client.Switches().SmartKeExtension;
  int added = 0;
  for (const DiskEntry& entry : selection.entries) {
    ui.ProcessEvents();
    std::string name = SmartKeName(entry.title, smartKe);
    if (entry.isFolder) continue;
    const std::string failed = "下载\""_gbk + name + "\"失败！\r\n"_gbk;
    const api::Result<api::FileDetails> info = askInfo(entry.fileId);
    if (!info) {
      ui.ShowMessage(
          failed + (info.Error().Refused() ? info.Error().Message : "获取文件信息失败"_gbk),
          "提示"_gbk, MessageIcon::kWarning);
      continue;
    }
    if (info->ShareBase.empty() || info->ShareCode.empty()) {
      // Without both parts the link would be "/" and match any queued row; the file is gone.
      ui.ShowMessage(failed + "获取文件信息失败"_gbk, "提示"_gbk, MessageIcon::kWarning);
      continue;
    }
    const std::string link = info->ShareAddress();
    if (downloads.FindRowContaining(DownloadColumn::kShareLink, link, true) >= 0) continue;
    downloads.AppendNumbered(DownloadRowCells(name, WaitingSizeText(), WaitingDownloadText(), link,
                                              info->DownloadPassword(), dir, std::string()));
    ++added;
  }
  ui.PlaySound(SoundId::kNotice);
  ShowTabCount(ui, 1, downloads);
  return added;
}

bool RequeueCompleted(int currentRow, const RowList& completed, RowList& downloads,
                      TransferUi& ui) {
  std::optional<ListRow> row = completed.RowAt(currentRow);
  if (!row) return false;
  std::vector<std::string> cells = row->Cells;
  cells[DownloadColumn::kProgress] = WaitingDownloadText();
  downloads.AppendNumbered(std::move(cells));
  ShowTabCount(ui, 1, downloads);
  return true;
}

}  // namespace qitong::transfer

// Adding download tasks from within the main window: files of the disk (QueueDiskFiles) and
// rows of the completed list (RequeueCompleted).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "transfer/row_list.h"
#include "transfer/transfer_ui.h"

namespace qitong::transfer {

// One selected row of the disk list 超级列表框_网盘目录.
struct DiskEntry {
  bool isFolder = false;  // image index 0
  std::string fileId;     // the item value as decimal text
  std::string title;      // the file name as listed (code page 936)
};

// What "下载文件" of the disk list's menu works on.
struct DiskSelection {
  int selectedDiskRow = -1;        // the context row of the disk list; -1 for none
  bool selectedIsFolder = false;   // that row is a folder
  std::vector<DiskEntry> entries;  // every selected row, from the top down
};

// The file information (task 22) of a file ID.
using FileInfoFunction = std::function<api::Result<api::FileDetails>(const std::string& fileId)>;

// The ".ke" rule of the download side: with `smartKe`, a name ending in ".ke" whose rest has an
// extension loses the ".ke", and then a final ".*" too ("report.pdf.ke" gives "report.pdf",
// "notes.*.ke" gives "notes", "archive.ke" stays). Without it the name stays.
std::string SmartKeName(std::string_view name, bool smartKe);

// The handler of "下载文件" in the disk list's menu: decides the save directory (with the
// client's switch UseFixedDownloadDir the fixed one from ui.FixedDownloadDirText() with the
// RunDir + "download/" fallbacks, or the directory chooser), asks `fileInfo` (default:
// client.FileInfo) for each selected file and appends a row "等待下载" for every file not yet in
// `downloads` (by its share link); one message box per file that fails. Plays SoundNotice and sets
// the tab count of page 1 at the end, unless nothing was to be done. May run on any thread that may
// block (each file costs one request); the user-interface calls go through `ui`. Returns the rows
// added. Names go through the ".ke" rule of the client's switch SmartKeExtension.
int QueueDiskFiles(api::Client& client, const DiskSelection& selection, RowList& downloads,
                   TransferUi& ui, const FileInfoFunction& fileInfo = {});

// The handler of "下载文件" in the completed list's menu: appends a copy of completed row
// `currentRow` to `downloads` as "等待下载" (no duplicate test, no sound) and sets the tab count
// of page 1. Nothing happens when the row does not exist. Returns true when a row was added.
bool RequeueCompleted(int currentRow, const RowList& completed, RowList& downloads, TransferUi& ui);

// Sets the tab caption of page 1 ("下载列表") or 2 ("下载完成") from the list's row count.
void ShowTabCount(TransferUi& ui, int page, const RowList& list);

}  // namespace qitong::transfer

// Adding download tasks from within the main window: files of the disk (QueueDiskFiles) and
// items of the completed list (RequeueCompleted).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "transfer/folder_tree.h"
#include "transfer/item_list.h"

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
  bool selectedIsFolder = false;   // that row is a folder (its tree is queued with the rest)
  std::vector<DiskEntry> entries;  // every selected row, from the top down
};

// Why QueueDiskFiles queued nothing.
enum class QueueRefusal {
  kUnusableDirectory,  // the chosen directory cannot be saved into
};

// A file that could not be queued: the service's refusal or failure, nullopt when the file has
// no share address (it is gone).
struct FailedFile {
  std::string fileName;
  std::optional<api::ServiceError> error;
};

// What QueueDiskFiles asks its front end and waits for, and what it tells it. Called on the
// thread that runs QueueDiskFiles; an implementation must be thread-safe.
class QueueQuestions {
 public:
  virtual ~QueueQuestions() = default;
  // The directory chooser; nullopt when the user cancels.
  virtual std::optional<std::string> ChooseSaveDirectory() = 0;
  // The fixed download directory as the settings show it, and a new value for it.
  virtual std::string FixedDownloadDir() = 0;
  virtual void SetFixedDownloadDir(const std::string& dir) = 0;
  // Nothing is queued; `directory` is the refused directory for kUnusableDirectory.
  virtual void Refused(QueueRefusal why, const std::string& directory) = 0;
  // The file named `fileName` cannot be queued: `error` is the service's refusal or failure,
  // nullopt when the file has no share address (it is gone).
  virtual void FileFailed(const std::string& fileName,
                          const std::optional<api::ServiceError>& error) = 0;
  // The files of one folder tree that could not be queued, told together once the tree is
  // queued (a tree may hold many). The default tells each one by FileFailed.
  virtual void FilesFailed(const std::vector<FailedFile>& files) {
    for (const FailedFile& file : files) FileFailed(file.fileName, file.error);
  }
  // A folder tree is being listed and queued: what was done so far. False cancels: the walk
  // stops, the rows queued so far stay.
  virtual bool TreeProgress(const transfer::TreeProgress& progress) {
    (void)progress;
    return true;
  }
  // The listing of a folder below `folderName` (code page 936) was short: its files that were
  // listed are queued; `why` says what the service did.
  virtual void TreeShort(const std::string& folderName, const api::ServiceError& why) {
    (void)folderName;
    (void)why;
  }
};

// The file information (task 22) of a file ID.
using FileInfoFunction = std::function<api::Result<api::FileDetails>(const std::string& fileId)>;

// The ".ke" rule of the download side: with `smartKe`, a name ending in ".ke" whose rest has an
// extension loses the ".ke", and then a final ".*" too ("report.pdf.ke" gives "report.pdf",
// "notes.*.ke" gives "notes", "archive.ke" stays). Without it the name stays.
std::string SmartKeName(std::string_view name, bool smartKe);

// The outcome of QueueDiskFiles.
struct QueueOutcome {
  bool Attempted = false;  // a directory was decided and the files were asked for
  int Added = 0;           // items appended
  int AlreadyQueued = 0;   // files of folders whose link a row already holds
  int AlreadyLocal = 0;    // files of folders that lie complete in their folder already
  bool Cancelled = false;  // TreeProgress said to stop
};

// The handler of "下载文件" in the disk list's menu: decides the save directory (with the
// client's switch UseFixedDownloadDir the fixed one from questions.FixedDownloadDir() with the
// RunDir + "download/" fallbacks, or the directory chooser), asks `fileInfo` (default:
// client.FileInfo) for each selected file and appends an item, waiting, for every file not yet in
// `downloads` (by its share link); FileFailed for each file that fails. A selected folder gives
// its whole tree, in the place of the selection: ListDiskTree, then QueueDiskTree into the save
// directory + SafeFolderName(its title) + "/", with TreeProgress after every folder and file and
// TreeShort for a short listing. May run on any thread that may block (each file costs one
// request, each folder its listing). Names go through the ".ke" rule of the client's switch
// SmartKeExtension. The files of a tree that fail are told together (FilesFailed) after it.
QueueOutcome QueueDiskFiles(api::Client& client, const DiskSelection& selection,
                            DownloadList& downloads, QueueQuestions& questions,
                            const FileInfoFunction& fileInfo = {});

// The handler of "下载文件夹": the trees of `folders` (each an entry with isFolder set, its id and
// title), as QueueDiskFiles queues a selected folder; nothing without a folder.
QueueOutcome QueueDiskFolders(api::Client& client, const std::vector<DiskEntry>& folders,
                              DownloadList& downloads, QueueQuestions& questions,
                              const FileInfoFunction& fileInfo = {});

// The handler of "下载文件" in the completed list's menu: appends a copy of the completed item
// `id`, waiting again, to `downloads` (no duplicate test). False when the item does not exist.
bool RequeueCompleted(std::uint64_t id, const DownloadList& completed, DownloadList& downloads);

}  // namespace qitong::transfer

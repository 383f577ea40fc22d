// Adding download tasks from within the main window: files of the disk (QueueDiskFiles) and
// items of the completed list (RequeueCompleted).
#include "transfer/download_queue.h"

#include "core/text.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  // The size test must come first: with a tail longer than the text the unsigned subtraction would
  // wrap around and substr would throw. The comparison is exact, so "report.pdf.KE" does not end
  // with ".ke".
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The save directory of QueueDiskFiles, ending with "/"; empty when nothing is to be queued.
std::string DecideSaveDirectory(bool useFixedDir, QueueQuestions& questions) {
  std::string dir;
  if (useFixedDir) {
    dir = questions.FixedDownloadDir();
    // A location that depends on the working directory is no place to save into.
    if (dir.empty() || !IsAbsolutePath(dir)) {
      dir = DefaultDownloadDir();
      questions.SetFixedDownloadDir(dir);
    }
    // A missing fixed directory is created first; only when that fails does the default take its
    // place. Either fallback is also handed to SetFixedDownloadDir, so the setting names the
    // directory the files really go to.
    if (!IsDirectory(dir) && !EnsureDirectory(dir)) {
      dir = DefaultDownloadDir();
      questions.SetFixedDownloadDir(dir);
      EnsureDirectory(dir);
    }
    return WithTrailingSlash(dir);
  }
  std::optional<std::string> chosen = questions.ChooseSaveDirectory();
  // A cancelled chooser gives the empty string without a call of Refused: the user already knows
  // that nothing is queued.
  if (!chosen) return {};
  dir = WithTrailingSlash(*chosen);
  // Unlike the fixed directory, a chosen one is not created here: it has to exist already, else it
  // is refused.
  if (!IsDirectory(dir)) {
    questions.Refused(QueueRefusal::kUnusableDirectory, dir);
    return {};
  }
  return dir;
}

}  // namespace

std::string SmartKeName(std::string_view name, bool smartKe) {
  std::string result(name);
  if (!smartKe || !EndsWith(result, ".ke")) return result;
  std::string base = result.substr(0, result.size() - 3);
  // The test runs on the name without ".ke": "archive.ke" leaves "archive", which has no
  // extension, so the full name is returned.
  if (core::FileExtension(base).empty()) return result;
  if (EndsWith(base, ".*")) base.resize(base.size() - 2);
  return base;
}

namespace {

// The files and folder trees of `entries` into `dir`.
void QueueEntries(api::Client& client, const std::vector<DiskEntry>& entries,
                  const std::string& dir, DownloadList& downloads, QueueQuestions& questions,
                  const FileInfoFunction& fileInfo, QueueOutcome& outcome) {
  FileInfoFunction askInfo = fileInfo;
  // The default holds `client` by reference, which is enough because askInfo does not outlive this
  // call.
  if (!askInfo) askInfo = [&client](const std::string& fileId) { return client.FileInfo(fileId); };
  const bool smartKe = client.Switches().SmartKeExtension;
  const TreeProgressFunction progress = [&questions](const TreeProgress& done) {
    return questions.TreeProgress(done);
  };
  for (const DiskEntry& entry : entries) {
    if (entry.isFolder) {
      DiskTree tree;
      // The tree is listed completely before any of its files is queued, so a cancel during the
      // listing adds no row of this tree.
      ListDiskTree(client, entry.fileId, SafeFolderName(entry.title) + "/", tree, progress);
      if (tree.Short) questions.TreeShort(entry.title, *tree.Short);
      TreeQueueOutcome queued;
      if (!tree.Cancelled) {
        std::vector<FailedFile> failed;
        queued = QueueDiskTree(
            client, tree, dir, downloads,
            [&failed, smartKe](const TreeFile& file,
                               const std::optional<api::ServiceError>& error) {
              failed.push_back({SmartKeName(file.Name, smartKe), error});
            },
            progress, askInfo);
        if (!failed.empty()) questions.FilesFailed(failed);
      }
      // Added before the cancel test, so that rows queued before a cancel are still counted. After
      // a cancelled listing `queued` holds its initial values.
      outcome.Added += queued.Added;
      outcome.AlreadyQueued += queued.AlreadyQueued;
      outcome.AlreadyLocal += queued.AlreadyLocal;
      if (tree.Cancelled) {
        outcome.Cancelled = true;
        // Ends the whole selection, not just this tree: the entries after it are not asked for.
        return;
      }
      continue;
    }
    std::string name = SmartKeName(entry.title, smartKe);
    const api::Result<api::FileDetails> info = askInfo(entry.fileId);
    if (!info) {
      questions.FileFailed(name, info.Error());
      continue;
    }
    if (info->ShareBase.empty() || info->ShareCode.empty()) {
      // Without both parts the link would be "/" and match any queued item; the file is gone.
      questions.FileFailed(name, std::nullopt);
      continue;
    }
    const std::string link = info->ShareAddress();
    // A result of 0 means that a row already holds this link. Such a file changes no count, as
    // AlreadyQueued is kept for the files of folders.
    if (downloads.AppendNumberedUnlessHeld(WaitingDownload(
            name, std::string(), link, info->DownloadPassword(), dir, std::string())) == 0) {
      continue;  // already queued
    }
    ++outcome.Added;
  }
}

}  // namespace

QueueOutcome QueueDiskFiles(api::Client& client, const DiskSelection& selection,
                            DownloadList& downloads, QueueQuestions& questions,
                            const FileInfoFunction& fileInfo) {
  QueueOutcome outcome;
  if (selection.selectedDiskRow == -1) return outcome;
  const std::string dir = DecideSaveDirectory(client.Switches().UseFixedDownloadDir, questions);
  // Attempted stays false here, which tells a cancelled or refused directory from a run that added
  // nothing.
  if (dir.empty()) return outcome;
  outcome.Attempted = true;
  QueueEntries(client, selection.entries, dir, downloads, questions, fileInfo, outcome);
  return outcome;
}

QueueOutcome QueueDiskFolders(api::Client& client, const std::vector<DiskEntry>& folders,
                              DownloadList& downloads, QueueQuestions& questions,
                              const FileInfoFunction& fileInfo) {
  QueueOutcome outcome;
  std::vector<DiskEntry> trees;
  for (const DiskEntry& entry : folders) {
    // Filtered before the directory is decided, so that a selection of plain files returns without
    // a question to the user.
    if (entry.isFolder) trees.push_back(entry);
  }
  if (trees.empty()) return outcome;
  const std::string dir = DecideSaveDirectory(client.Switches().UseFixedDownloadDir, questions);
  if (dir.empty()) return outcome;
  outcome.Attempted = true;
  QueueEntries(client, trees, dir, downloads, questions, fileInfo, outcome);
  return outcome;
}

bool RequeueCompleted(std::uint64_t id, const DownloadList& completed, DownloadList& downloads) {
  // The changes below are made to this optional's own item; the completed list is const and keeps
  // its row.
  std::optional<DownloadItem> item = completed.ById(id);
  if (!item) return false;
  item->State = ItemState::kWaiting;
  item->FailureText.clear();
  item->FailureReason.clear();
  // The fields not reset above go along as they are. A TotalBytes above 0, for instance, is the
  // first size FetchInParts looks at when it chooses between parts and a single request.
  downloads.AppendNumbered(std::move(*item));
  return true;
}

}  // namespace qitong::transfer

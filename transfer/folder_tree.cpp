// Listing a disk folder tree and queuing its files with save folders that mirror it.
#include "transfer/folder_tree.h"

#include <cmath>
#include <set>

#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/download_queue.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// The starting folder has depth 0, so depths 0 to 64 are listed and 65 is not. This also bounds
// the recursion of ListTreeLevel.
constexpr int kMaxTreeDepth = 64;

// Why a folder's listing is short; nullopt when it is whole. The folder information that the
// folder page asks for per subfolder is not needed for a tree (ids and names are on the page).
std::optional<api::ServiceError> ShortListing(const api::ListingReport& report) {
  api::ServiceError error;
  // The checks run from the most basic failure on: no answer at all, then a page without the
  // folder marker, then an incomplete file list. A later check means something only once the
  // earlier ones have passed.
  if (report.FolderPageStatus == 0) {
    error.Kind = api::ServiceErrorKind::kNoAnswer;
    error.Message = "文件夹页面没有应答"_gbk;
    error.Reason = report.FolderPageReason;
    error.ReasonText = report.FolderPageReasonText;
    return error;
  }
  if (!report.FolderMarkerFound) {
    error.Kind = api::ServiceErrorKind::kRefused;
    error.Message = "文件夹页面无法识别：登录可能已过期"_gbk;
    error.HttpStatus = report.FolderPageStatus;
    return error;
  }
  if (!report.FilesComplete) {
    error.Kind =
        report.FilesRefused ? api::ServiceErrorKind::kRefused : api::ServiceErrorKind::kNoAnswer;
    error.Message = report.FileEndMessage;
    error.HttpStatus = report.LastFilePageStatus;
    return error;
  }
  return std::nullopt;
}

void ListTreeLevel(api::Client& client, const std::string& folderId, const std::string& subDir,
                   int depth, std::set<std::string>& seen, DiskTree& tree,
                   const TreeProgressFunction& progress) {
  // The insert comes last because it marks the folder as seen. A folder turned away for its depth
  // stays unmarked and can still be listed when a shorter path leads to it.
  if (tree.Cancelled || depth > kMaxTreeDepth || !seen.insert(folderId).second) return;
  const api::FolderContent content = client.ReadFolder(folderId);
  // Only the first problem is kept, and the walk goes on with whatever the short listing did
  // return.
  if (std::optional<api::ServiceError> problem = ShortListing(content.Report);
      problem && !tree.Short) {
    tree.Short = std::move(problem);
  }
  // Recorded before the recursion below, so a parent always precedes its subfolders. QueueDiskTree
  // creates the directories in this order.
  tree.SubDirs.push_back(subDir);
  for (const api::FileEntry& file : content.Files) {
    tree.Files.push_back({file.Id, file.Name, file.Size, subDir});
  }
  ++tree.Progress.FoldersListed;
  tree.Progress.FilesFound = static_cast<int>(tree.Files.size());
  if (progress && !progress(tree.Progress)) {
    tree.Cancelled = true;
    return;
  }
  for (const api::FolderEntry& folder : content.Folders) {
    if (folder.Id.empty()) continue;
    // Each name is made safe before its "/" is added, so a disk folder adds exactly one local
    // level: "a/" and "b" give "a/b/".
    ListTreeLevel(client, folder.Id, subDir + SafeFolderName(folder.Name) + "/", depth + 1, seen,
                  tree, progress);
    if (tree.Cancelled) return;
  }
}

}  // namespace

std::string SafeFolderName(std::string_view name) { return SafeLocalFileName(name); }

bool SizeFitsListed(std::int64_t bytes, std::string_view listedSize) {
  const std::optional<ListedSizeAmount> listed = ReadListedSize(listedSize);
  if (!listed) return true;
  // Half a unit of the last digit written, and a little for the rounding of the writer.
  const double slack = 0.5 * std::pow(10.0, -listed->Decimals) + 1e-9;
  // For "12.5 K" Decimals is 1 and the slack 0.05, so quotients from 12.45 to 12.55 fit. With no
  // decimals the slack is half a unit.
  return std::fabs(static_cast<double>(bytes) / listed->UnitBytes - listed->Value) <= slack;
}

void ListDiskTree(api::Client& client, const std::string& folderId, const std::string& subDir,
                  DiskTree& tree, const TreeProgressFunction& progress) {
  std::set<std::string> seen;
  ListTreeLevel(client, folderId, subDir, 0, seen, tree, progress);
}

// Works through whatever `tree` holds, including the part listed before a cancelled walk, so a
// caller that wants nothing queued then must test tree.Cancelled first.
TreeQueueOutcome QueueDiskTree(
    api::Client& client, DiskTree& tree, const std::string& saveDir, DownloadList& downloads,
    const TreeFileFailed& failed, const TreeProgressFunction& progress,
    const std::function<api::Result<api::FileDetails>(const std::string& fileId)>& fileInfo) {
  TreeQueueOutcome outcome;
  const std::string base = WithTrailingSlash(saveDir);
  for (const std::string& subDir : tree.SubDirs) EnsureDirectory(base + subDir);
  const bool smartKe = client.Switches().SmartKeExtension;
  for (const TreeFile& file : tree.Files) {
    const std::string dir = base + file.SubDir;
    // The same adjusted name serves the local check and the new row, so the check looks at the
    // place the download would be saved to.
    const std::string name = SmartKeName(file.Name, smartKe);
    const std::int64_t localSize = platform::FileSize(LocalFileOf(dir, name));
    // Decided before the file information is asked for, which spares a request for each file
    // already on disk. A negative size counts as no local file.
    if (localSize >= 0 && SizeFitsListed(localSize, file.ListedSize)) {
      ++outcome.AlreadyLocal;
    } else {
      const api::Result<api::FileDetails> info =
          fileInfo ? fileInfo(file.FileId) : client.FileInfo(file.FileId);
      if (!info || info->ShareBase.empty() || info->ShareCode.empty()) {
        ++outcome.Failed;
        // An error is passed on only when the request itself failed. An answer lacking the share
        // base or code is reported as nullopt.
        if (failed) failed(file, info ? std::nullopt : std::optional(info.Error()));
      } else {
        const std::string link = info->ShareAddress();
        // The search covers rows appended earlier in this loop too, so a link that occurs twice in
        // the tree is added once and then counted as AlreadyQueued.
        if (downloads.Find([&link](const DownloadItem& item) { return HoldsLink(item, link); }) >=
            0) {
          ++outcome.AlreadyQueued;
        } else {
          downloads.AppendNumbered(WaitingDownload(name, file.ListedSize, link,
                                                   info->DownloadPassword(), dir, std::string()));
          ++outcome.Added;
        }
      }
    }
    ++tree.Progress.FilesChecked;
    if (progress && !progress(tree.Progress)) {
      // The current file has already been decided and counted here, so stopping loses no result
      // and leaves its row in the list.
      outcome.Cancelled = tree.Cancelled = true;
      break;
    }
  }
  return outcome;
}

}  // namespace qitong::transfer

// Listing a disk folder tree and queuing its files with save folders that mirror it.
#include "transfer/folder_tree.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/download_queue.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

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

// Notes a cut of the walk: in LeftOut, and as the tree's shortness when none was seen before.
void LeaveOut(DiskTree& tree, std::string text) {
  if (!tree.Short) {
    api::ServiceError error;
    error.Kind = api::ServiceErrorKind::kRefused;
    error.Message = text;
    tree.Short = std::move(error);
  }
  tree.LeftOut.push_back(std::move(text));
}

// What one walk carries from folder to folder.
struct WalkState {
  TreeBounds bounds;
  std::set<std::string> seen;  // folder ids listed
  bool totalCut = false;       // kMaxTreeFolders was reached and said so
};

void ListTreeLevel(api::Client& client, const std::string& folderId, const std::string& subDir,
                   int depth, WalkState& walk, DiskTree& tree,
                   const TreeProgressFunction& progress) {
  if (tree.Cancelled || walk.seen.count(folderId) != 0) return;
  if (depth > walk.bounds.MaxDepth) {
    LeaveOut(tree, "文件夹超过 "_gbk + std::to_string(walk.bounds.MaxDepth) +
                       " 层，没有列出："_gbk + subDir);
    return;
  }
  if (tree.Progress.FoldersListed >= walk.bounds.MaxFolders) {
    // Told once: every folder after the bound is left out with the first.
    if (!walk.totalCut) {
      LeaveOut(tree, "文件夹超过 "_gbk + std::to_string(walk.bounds.MaxFolders) +
                         " 个，从此起没有列出："_gbk + subDir);
      walk.totalCut = true;
    }
    return;
  }
  walk.seen.insert(folderId);
  const api::FolderContent content = client.ReadFolder(folderId);
  if (std::optional<api::ServiceError> problem = ShortListing(content.Report);
      problem && !tree.Short) {
    tree.Short = std::move(problem);
  }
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
    ListTreeLevel(client, folder.Id, subDir + SafeFolderName(folder.Name) + "/", depth + 1, walk,
                  tree, progress);
    if (tree.Cancelled) return;
  }
}

// Why the local folder could not be made, for a person (code page 936).
std::string LocalFolderFailure(const std::string& subDir, int error) {
  std::string why;
  switch (error) {
    case ELOOP:
      why = "同名的符号链接不是文件夹，不会跟随"_gbk;
      break;
    case ENOTDIR:
    case EEXIST:
      why = "同名的本地文件不是文件夹"_gbk;
      break;
    case ENAMETOOLONG:
      why = "本地路径过长"_gbk;
      break;
    case EACCES:
    case EPERM:
      why = "没有写入权限"_gbk;
      break;
    case ENOSPC:
      why = "磁盘已满"_gbk;
      break;
    default:
      why = core::Utf8ToGbk(std::strerror(error));
  }
  return "无法建立本地文件夹 "_gbk + subDir + "："_gbk + why;
}

// The folder above `subDir` ("a/b/" gives "a/"); empty for a top folder.
std::string ParentSubDir(const std::string& subDir) {
  if (subDir.size() < 2) return {};
  const std::size_t slash = subDir.rfind('/', subDir.size() - 2);
  return slash == std::string::npos ? std::string() : subDir.substr(0, slash + 1);
}

// A file id as a number for ordering (ids are decimal); longer ids are larger.
bool IdBefore(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The local name of every file of `tree` (code page 936, the row's 文件名), index for index:
// the listed name (".ke" rule applied) where its local form is the folder's own; where files of
// one folder share a local form, the one of the smallest id keeps it and the others take
// "name (2).ext", "name (3).ext", ... in the order of their ids, past names the folder holds
// already.
std::vector<std::string> LocalNamesOf(const DiskTree& tree, bool smartKe) {
  std::vector<std::string> names(tree.Files.size());
  // (folder, local form) -> the files that have it
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < tree.Files.size(); ++i) {
    names[i] = SmartKeName(tree.Files[i].Name, smartKe);
    groups[{tree.Files[i].SubDir, LocalFileNameUtf8(names[i])}].push_back(i);
  }
  for (auto& [key, files] : groups) {
    if (files.size() < 2) continue;
    std::sort(files.begin(), files.end(), [&tree](std::size_t a, std::size_t b) {
      return IdBefore(tree.Files[a].FileId, tree.Files[b].FileId);
    });
    int number = 1;
    for (std::size_t k = 1; k < files.size(); ++k) {
      std::string numbered;
      do {
        numbered = NumberedFileName(key.second, ++number);
      } while (groups.count({key.first, numbered}) != 0);
      names[files[k]] = core::Utf8ToGbk(numbered);
    }
  }
  return names;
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
                  DiskTree& tree, const TreeProgressFunction& progress, const TreeBounds& bounds) {
  WalkState walk;
  walk.bounds = bounds;
  ListTreeLevel(client, folderId, subDir, 0, walk, tree, progress);
}

TreeQueueOutcome QueueDiskTree(
    api::Client& client, DiskTree& tree, const std::string& saveDir, DownloadList& downloads,
    const TreeFileFailed& failed, const TreeProgressFunction& progress,
    const std::function<api::Result<api::FileDetails>(const std::string& fileId)>& fileInfo) {
  TreeQueueOutcome outcome;
  const std::string base = WithTrailingSlash(saveDir);
  // Why a folder of the tree has no local folder; a folder below one that failed fails alike.
  std::map<std::string, std::string> localFailures;
  for (const std::string& subDir : tree.SubDirs) {
    if (localFailures.count(subDir) != 0) continue;
    const auto parent = localFailures.find(ParentSubDir(subDir));
    if (parent != localFailures.end()) {
      localFailures[subDir] = parent->second;
    } else if (const int error = platform::MakeDirectoriesBelow(base, subDir); error != 0) {
      localFailures[subDir] = LocalFolderFailure(subDir, error);
    }
  }
  const std::vector<std::string> names = LocalNamesOf(tree, client.Switches().SmartKeExtension);
  for (std::size_t i = 0; i < tree.Files.size(); ++i) {
    const TreeFile& file = tree.Files[i];
    const std::string dir = base + file.SubDir;
    const std::string& name = names[i];
    if (const auto local = localFailures.find(file.SubDir); local != localFailures.end()) {
      ++outcome.Failed;
      api::ServiceError error;
      error.Kind = api::ServiceErrorKind::kRefused;
      error.Message = local->second;
      if (failed) failed(file, error);
    } else if (const std::int64_t localSize = platform::FileSize(LocalFileOf(dir, name));
               localSize >= 0 && SizeFitsListed(localSize, file.ListedSize)) {
      ++outcome.AlreadyLocal;
    } else {
      const api::Result<api::FileDetails> info =
          fileInfo ? fileInfo(file.FileId) : client.FileInfo(file.FileId);
      if (!info || info->ShareBase.empty() || info->ShareCode.empty()) {
        ++outcome.Failed;
        if (failed) failed(file, info ? std::nullopt : std::optional(info.Error()));
      } else if (downloads.AppendNumberedUnlessHeld(
                     WaitingDownload(name, file.ListedSize, info->ShareAddress(),
                                     info->DownloadPassword(), dir, std::string())) == 0) {
        ++outcome.AlreadyQueued;
      } else {
        ++outcome.Added;
      }
    }
    ++tree.Progress.FilesChecked;
    if (progress && !progress(tree.Progress)) {
      outcome.Cancelled = tree.Cancelled = true;
      break;
    }
  }
  return outcome;
}

}  // namespace qitong::transfer

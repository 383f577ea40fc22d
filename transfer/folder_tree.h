// Whole folders of the disk: the listing of a folder tree, the local folders that mirror it, and
// the download rows of its files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "transfer/item_list.h"

namespace qitong::transfer {

// A disk folder's name as the name of a local folder (code page 936): the rules of a file's
// local name (LocalFileNameUtf8): no separator, no control character, never empty, "." or "..".
std::string SafeFolderName(std::string_view name);

// True when a local file of `bytes` bytes has the size a listing wrote as `listedSize` ("823 B",
// "12.5 K", "1.2 M", "1.0 G"; "KB", "MB", "GB" too), to the precision of the text: "12.5 K" fits
// every size from 12.45 K to 12.55 K. A text that names no size fits every size (the listing
// says nothing against the file). Pure.
bool SizeFitsListed(std::int64_t bytes, std::string_view listedSize);

// One file found in a tree.
struct TreeFile {
  std::string FileId;
  std::string Name;        // the listing's name_all (code page 936)
  std::string ListedSize;  // as the listing wrote it
  // Where the file lies below the chosen location: SafeFolderName of each folder from the top
  // folder of the tree on, each followed by "/" (code page 936).
  std::string SubDir;
};

// What the walk has done so far; the walk reports it after every folder listed and every file
// checked.
struct TreeProgress {
  int FoldersListed = 0;
  int FilesFound = 0;
  int FilesChecked = 0;  // files decided on (queued, skipped or failed)
};
// Called on the walking thread; false cancels the walk (what was queued stays queued).
using TreeProgressFunction = std::function<bool(const TreeProgress&)>;

// A tree as it was listed.
struct DiskTree {
  std::vector<std::string> SubDirs;  // every folder's SubDir, each after its parent's
  std::vector<TreeFile> Files;       // folder by folder, in the listing's order
  TreeProgress Progress;
  bool Cancelled = false;
  // The first listing that was short, and why: kRefused with the service's message (an expired
  // session, a folder that is gone) or kNoAnswer / kNotUnderstood. What was listed is kept. A
  // tree cut at its bounds (kMaxTreeDepth, kMaxTreeFolders) is short too (kRefused).
  std::optional<api::ServiceError> Short;
  // What the walk left out at its bounds, one text per cut, naming the folder (code page 936).
  std::vector<std::string> LeftOut;
};

// The bounds of a walk: folders deeper below the chosen one, and folders beyond the total, are
// not listed (a service that gives new folder ids without end is stopped by them); each cut is
// named in DiskTree::LeftOut.
inline constexpr int kMaxTreeDepth = 64;
inline constexpr int kMaxTreeFolders = 10000;
struct TreeBounds {
  int MaxDepth = kMaxTreeDepth;      // levels below the chosen folder
  int MaxFolders = kMaxTreeFolders;  // folders listed in all
};

// Lists the folder `folderId` and every folder below it (each one as the disk list reads it:
// client.ReadFolder), adding to `tree` the files with `subDir` + the folder path below
// `folderId` (`subDir` names the folder itself: SafeFolderName(title) + "/", or empty). A folder
// met a second time (the service listing a folder inside itself) is not walked again; the bounds
// above cut the walk with a word in tree.LeftOut. Blocks for every request; any thread.
void ListDiskTree(api::Client& client, const std::string& folderId, const std::string& subDir,
                  DiskTree& tree, const TreeProgressFunction& progress = {},
                  const TreeBounds& bounds = {});

// What QueueDiskTree did.
struct TreeQueueOutcome {
  int Added = 0;          // rows appended
  int AlreadyQueued = 0;  // a row of the list holds the file's link
  int AlreadyLocal = 0;   // the file lies complete in its folder (SizeFitsListed)
  int Failed = 0;         // the file information failed or named no link, or its local
                          // folder could not be made
  bool Cancelled = false;
};

// Called for a file of the tree that cannot be queued: `error` is the service's refusal or
// failure (or, kRefused, why its local folder could not be made), nullopt when the file has no
// share address (it is gone).
using TreeFileFailed =
    std::function<void(const TreeFile& file, const std::optional<api::ServiceError>& error)>;

// Queues the files of `tree` below `saveDir` (ends with "/"): the folders of the tree are made
// first (empty ones too, so the local tree mirrors the disk), from saveDir down without following
// a symbolic link (MakeDirectoriesBelow); the files of a folder that cannot be made fail with
// the reason and nothing of them is queued elsewhere. Then for every file that does not already
// lie complete at saveDir + SubDir + its local name, the file information (`fileInfo`, default
// client.FileInfo) gives the share link, and a waiting row with 保存位置 saveDir + SubDir is
// appended unless a row of `downloads` holds that link. Names go through the ".ke" rule of the
// client's switch; files of one folder whose local names come out the same are told apart by
// "name (n).ext", given in the order of their file ids, so that every run names each file alike
// (and a second run finds them complete). Reports progress into tree.Progress; false from
// `progress` stops.
TreeQueueOutcome QueueDiskTree(
    api::Client& client, DiskTree& tree, const std::string& saveDir, DownloadList& downloads,
    const TreeFileFailed& failed = {}, const TreeProgressFunction& progress = {},
    const std::function<api::Result<api::FileDetails>(const std::string& fileId)>& fileInfo = {});

}  // namespace qitong::transfer

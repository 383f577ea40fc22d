// Uploading a local folder with its tree: the disk folders that mirror it (made where missing,
// reused where they exist) and the files that go into each.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "transfer/upload_service.h"  // RefusedUpload

namespace qitong::transfer {

// One file to upload, and the disk folder it goes into. Code page 936.
struct PlannedUpload {
  std::string Path;
  std::string FolderId;
  // Folders still to make below FolderId, outermost first (FolderCreation::kAtUpload): the file
  // goes into the last of them.
  std::vector<std::string> PendingFolders;
  // Where the file lies within the added folder, the added folder's name first, ending with "/"
  // ("照片/2026/").
  std::string SubFolder;
};

struct FolderUploadPlan {
  std::vector<PlannedUpload> Files;  // in the order of the tree, folder by folder
  std::vector<RefusedUpload> Refused;
  int FoldersMade = 0;
  int FoldersReused = 0;
  int FoldersPending = 0;  // missing folders left to make at upload (FolderCreation::kAtUpload)
  int AlreadyThere = 0;  // files whose name or upload name the disk folder already holds
  // The first folder that could not be made or listed (its files and those below are refused).
  std::optional<api::ServiceError> Failure;
  bool Cancelled = false;
};

// Called after every local folder done with the folders done and the files planned so far; false
// cancels (folders made so far stay).
using FolderUploadProgress = std::function<bool(int folders, int files)>;

// When the missing disk folders of a tree are made: while planning, or by the upload of their
// first file (nothing is made on the disk until the upload starts; see FindOrMakeFolder).
enum class FolderCreation { kWhilePlanning, kAtUpload };

// Makes the disk tree for the local folder `localDir` (code page 936) below the disk folder
// `targetFolderId` and plans its files:
// - below the target, a folder named as `localDir`'s last component; below it one for each local
//   subfolder, and so on. A disk folder of that name that exists already is used (never a second
//   one of the same name); a missing one is made (CreateFolder).
// - every regular file (a symbolic link to one inside the tree too) of 1 to kMaxUploadBytes
//   bytes that can be read is planned into its folder, unless the disk folder lists a file of
//   its own name or of its upload name (AdjustedUploadName: "配置.ini" goes up as "配置.ini.ke")
//   already; other files are refused with the reason. Symbolic links to folders are not walked;
//   a symbolic link that leads out of the tree is refused (what it points to never goes up).
// - a local folder that cannot be read (no permission, a path too long) is refused by its path
//   (ending with "/") with the reason, and no disk folder is made for it.
// Local names are read in sorted order. Blocks for the listings and the folders made; any thread.
// With FolderCreation::kAtUpload nothing is made: a missing folder and every folder below it are
// recorded in PendingFolders of their files (planned as into an empty folder) and counted in
// FoldersPending.
FolderUploadPlan PlanFolderUpload(api::Client& client, const std::string& localDir,
                                  const std::string& targetFolderId,
                                  const FolderUploadProgress& progress = {},
                                  FolderCreation creation = FolderCreation::kWhilePlanning);

// The ID of the subfolder `name` (code page 936) of the disk folder `parentId`: the existing one
// of that name, else a new one (CreateFolder). A second call for the same name makes nothing.
// Blocks; any thread.
api::Result<std::string> FindOrMakeFolder(api::Client& client, const std::string& parentId,
                                          const std::string& name);

}  // namespace qitong::transfer

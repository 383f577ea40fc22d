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
};

struct FolderUploadPlan {
  std::vector<PlannedUpload> Files;  // in the order of the tree, folder by folder
  std::vector<RefusedUpload> Refused;
  int FoldersMade = 0;
  int FoldersReused = 0;
  int AlreadyThere = 0;  // files whose name or upload name the disk folder already holds
  // The first folder that could not be made or listed (its files and those below are refused).
  std::optional<api::ServiceError> Failure;
  bool Cancelled = false;
};

// Called after every local folder done with the folders done and the files planned so far; false
// cancels (folders made so far stay).
using FolderUploadProgress = std::function<bool(int folders, int files)>;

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
FolderUploadPlan PlanFolderUpload(api::Client& client, const std::string& localDir,
                                  const std::string& targetFolderId,
                                  const FolderUploadProgress& progress = {});

}  // namespace qitong::transfer

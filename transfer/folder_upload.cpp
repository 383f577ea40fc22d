// The disk tree of a local folder and the plan of its uploads.
#include "transfer/folder_upload.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/upload_form.h"
#include "transfer/upload_service.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

namespace fs = std::filesystem;

// What a local folder holds, names sorted (code page 936).
struct LocalFolderContent {
  std::vector<std::string> Folders;
  std::vector<std::string> Files;  // also what is neither a folder nor a regular file
};

LocalFolderContent ReadLocalFolder(const std::string& dir) {
  LocalFolderContent content;
  std::error_code error;
  for (fs::directory_iterator it(platform::ToNativePath(dir), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = platform::FromNativePath(it->path().filename().string());
    std::error_code kindError;
    // A symbolic link to a folder is not walked (it could lead back up the tree).
    if (it->is_directory(kindError) && !it->is_symlink(kindError)) {
      content.Folders.push_back(name);
    } else {
      content.Files.push_back(name);
    }
  }
  std::sort(content.Folders.begin(), content.Folders.end());
  std::sort(content.Files.begin(), content.Files.end());
  return content;
}

std::string LastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UploadFailureReason(const api::ServiceError& error) {
  return "文件夹无法创建："_gbk + (error.Message.empty() ? "服务没有应答"_gbk : error.Message);
}

class FolderPlanner {
 public:
  FolderPlanner(api::Client& client, FolderUploadPlan& plan, const FolderUploadProgress& progress)
      : client_(client), plan_(plan), progress_(progress) {}

  // The disk folder named `name` below `parentId`: the existing one (from `existing`, the
  // parent's listing) or a new one. Empty after a failure (recorded in the plan).
  std::string FolderFor(const std::string& parentId, const std::string& name,
                        const std::vector<api::FolderEntry>& existing, bool& made) {
    made = false;
    for (const api::FolderEntry& folder : existing) {
      if (folder.Name == name && !folder.Id.empty()) {
        ++plan_.FoldersReused;
        return folder.Id;
      }
    }
    const api::Result<api::Done> created = client_.CreateFolder(parentId, name, std::string());
    if (!created || created->NewId.empty()) {
      api::ServiceError error;
      if (!created) error = created.Error();
      if (!plan_.Failure) plan_.Failure = error;
      failure_ = UploadFailureReason(error);
      return {};
    }
    ++plan_.FoldersMade;
    made = true;
    return created->NewId;
  }

  // Plans the local folder `dir` (ends with "/") into the disk folder `folderId`; `fresh` when
  // that folder was just made (nothing to list in it).
  void Walk(const std::string& dir, const std::string& folderId, bool fresh) {
    if (plan_.Cancelled) return;
    api::FolderContent remote;
    if (!fresh) {
      remote = client_.ReadFolder(folderId);
      if (remote.Report.FolderPageStatus == 0 || !remote.Report.FolderMarkerFound ||
          !remote.Report.FilesComplete) {
        // Without a whole listing neither "exists already" nor "missing" can be told: the
        // folder's files and subfolders are left for a later run.
        api::ServiceError error;
        error.Kind = remote.Report.FilesRefused || remote.Report.FolderPageStatus != 0
                         ? api::ServiceErrorKind::kRefused
                         : api::ServiceErrorKind::kNoAnswer;
        error.Message = remote.Report.FileEndMessage;
        if (!plan_.Failure) plan_.Failure = error;
        RefuseAll(dir, "文件夹无法列出"_gbk);
        return;
      }
    }
    std::set<std::string> remoteNames;
    for (const api::FileEntry& file : remote.Files) remoteNames.insert(file.Name);

    const LocalFolderContent local = ReadLocalFolder(dir);
    for (const std::string& name : local.Files) {
      const std::string path = dir + name;
      std::string refusal = UploadRefusalReason(path, platform::FileSize(path));
      if (!refusal.empty()) {
        plan_.Refused.push_back({path, std::move(refusal)});
      } else if (remoteNames.count(name) != 0 || remoteNames.count(AdjustedUploadName(path)) != 0) {
        ++plan_.AlreadyThere;
      } else {
        plan_.Files.push_back({path, folderId});
      }
    }
    ++folders_;
    if (progress_ && !progress_(folders_, static_cast<int>(plan_.Files.size()))) {
      plan_.Cancelled = true;
      return;
    }
    for (const std::string& name : local.Folders) {
      bool made = false;
      const std::string id = FolderFor(folderId, name, remote.Folders, made);
      if (id.empty()) {
        RefuseAll(dir + name + "/", failure_);
        continue;
      }
      Walk(dir + name + "/", id, made);
      if (plan_.Cancelled) return;
    }
  }

  // Every file below `dir` refused with `reason`.
  void RefuseAll(const std::string& dir, const std::string& reason) {
    const LocalFolderContent local = ReadLocalFolder(dir);
    for (const std::string& name : local.Files) plan_.Refused.push_back({dir + name, reason});
    for (const std::string& name : local.Folders) RefuseAll(dir + name + "/", reason);
  }

 private:
  api::Client& client_;
  FolderUploadPlan& plan_;
  const FolderUploadProgress& progress_;
  std::string failure_;
  int folders_ = 0;
};

}  // namespace

FolderUploadPlan PlanFolderUpload(api::Client& client, const std::string& localDir,
                                  const std::string& targetFolderId,
                                  const FolderUploadProgress& progress) {
  FolderUploadPlan plan;
  FolderPlanner planner(client, plan, progress);
  std::string dir = localDir;
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  const api::FolderContent target = client.ReadFolder(targetFolderId);
  if (target.Report.FolderPageStatus == 0 || !target.Report.FolderMarkerFound) {
    api::ServiceError error;
    error.Kind = target.Report.FolderPageStatus == 0 ? api::ServiceErrorKind::kNoAnswer
                                                     : api::ServiceErrorKind::kRefused;
    error.Reason = target.Report.FolderPageReason;
    error.ReasonText = target.Report.FolderPageReasonText;
    plan.Failure = error;
    planner.RefuseAll(dir, "文件夹无法列出"_gbk);
    return plan;
  }
  bool made = false;
  const std::string top =
      planner.FolderFor(targetFolderId, LastPathComponent(dir), target.Folders, made);
  if (top.empty()) {
    planner.RefuseAll(dir, UploadFailureReason(*plan.Failure));
    return plan;
  }
  planner.Walk(dir, top, made);
  return plan;
}

}  // namespace qitong::transfer

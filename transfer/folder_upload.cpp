// The disk tree of a local folder and the plan of its uploads.
#include "transfer/folder_upload.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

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
  std::vector<std::string> Files;      // also what is neither a folder nor a regular file
  std::vector<RefusedUpload> Refused;  // symbolic links that lead out of the tree
  int Error = 0;                       // errno when the folder cannot be read (nothing listed)
};

// Why a local folder cannot be read (code page 936).
std::string UnreadableFolderText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "无法读取文件夹（没有读取权限）"_gbk;
    case ENAMETOOLONG:
      return "无法读取文件夹（路径过长）"_gbk;
    default:
      return "无法读取文件夹（"_gbk + core::Utf8ToGbk(std::strerror(error)) + "）"_gbk;
  }
}

// True when `path` is `root` or lies below it (both canonical).
bool Inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Reads the folder `dir` of the tree whose top is `root` (canonical). A symbolic link is
// resolved: one that leads out of the tree is refused with the reason (its target's content
// never goes up), one to a file of the tree is a file, one to a folder is not walked (it could
// lead back up the tree) and is refused as no regular file.
LocalFolderContent ReadLocalFolder(const std::string& dir, const fs::path& root) {
  LocalFolderContent content;
  std::error_code error;
  fs::directory_iterator it(platform::ToNativePath(dir), error);
  if (error) {
    content.Error = error.value() != 0 ? error.value() : EIO;
    return content;
  }
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = platform::FromNativePath(it->path().filename().string());
    std::error_code kindError;
    if (it->is_symlink(kindError)) {
      std::error_code resolveError;
      const fs::path target = fs::canonical(it->path(), resolveError);
      if (!resolveError && !Inside(target, root)) {
        content.Refused.push_back({dir + name, "符号链接指向文件夹之外（"_gbk +
                                                   platform::FromNativePath(target.string()) +
                                                   "），不会上传"_gbk});
        continue;
      }
      content.Files.push_back(name);  // a dangling link is refused as missing
    } else if (it->is_directory(kindError)) {
      content.Folders.push_back(name);
    } else {
      content.Files.push_back(name);
    }
  }
  if (error) {
    // Cut off while read: what was read is not the whole folder.
    content = LocalFolderContent{};
    content.Error = error.value() != 0 ? error.value() : EIO;
    return content;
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

// Why the files of a disk folder that could not be listed are left for a later run.
std::string UnlistedReason(const api::ServiceError& error) {
  if (!error.ReasonText.empty()) return "文件夹无法列出："_gbk + error.ReasonText;
  if (!error.Message.empty()) return "文件夹无法列出："_gbk + error.Message;
  return "文件夹无法列出"_gbk;
}

class FolderPlanner {
 public:
  FolderPlanner(api::Client& client, FolderUploadPlan& plan, const FolderUploadProgress& progress,
                fs::path root)
      : client_(client), plan_(plan), progress_(progress), root_(std::move(root)) {}

  LocalFolderContent Read(const std::string& dir) const { return ReadLocalFolder(dir, root_); }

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

  // Plans the local folder `dir` (ends with "/"), read as `local`, into the disk folder
  // `folderId`; `fresh` when that folder was just made (nothing to list in it).
  void Walk(const std::string& dir, const LocalFolderContent& local, const std::string& folderId,
            bool fresh) {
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
        error.Reason = remote.Report.FolderPageReason;
        error.ReasonText = remote.Report.FolderPageReasonText;
        if (!plan_.Failure) plan_.Failure = error;
        RefuseAll(dir, local, UnlistedReason(error));
        return;
      }
    }
    std::set<std::string> remoteNames;
    for (const api::FileEntry& file : remote.Files) remoteNames.insert(file.Name);

    plan_.Refused.insert(plan_.Refused.end(), local.Refused.begin(), local.Refused.end());
    for (const std::string& name : local.Files) {
      const std::string path = dir + name;
      std::string refusal = UploadRefusalReason(path, platform::FileSize(path));
      if (!refusal.empty()) {
        plan_.Refused.push_back({path, std::move(refusal)});
      } else if (const std::string sent = AdjustedUploadName(path);
                 remoteNames.count(name) != 0 || remoteNames.count(sent) != 0 ||
                 remoteNames.count(PartHeaderValue(sent)) != 0) {
        // The disk may hold the name as it was sent: a quote or CR LF goes as "%22", "%0D%0A".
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
      const std::string subDir = dir + name + "/";
      // A folder that cannot be read is named, and no empty disk folder stands for it.
      const LocalFolderContent sub = Read(subDir);
      if (sub.Error != 0) {
        plan_.Refused.push_back({subDir, UnreadableFolderText(sub.Error)});
        continue;
      }
      bool made = false;
      const std::string id = FolderFor(folderId, name, remote.Folders, made);
      if (id.empty()) {
        RefuseAll(subDir, sub, failure_);
        continue;
      }
      Walk(subDir, sub, id, made);
      if (plan_.Cancelled) return;
    }
  }

  // Every file below `dir` (read as `local`) refused with `reason`.
  void RefuseAll(const std::string& dir, const LocalFolderContent& local,
                 const std::string& reason) {
    if (local.Error != 0) {
      plan_.Refused.push_back({dir, UnreadableFolderText(local.Error)});
      return;
    }
    plan_.Refused.insert(plan_.Refused.end(), local.Refused.begin(), local.Refused.end());
    for (const std::string& name : local.Files) plan_.Refused.push_back({dir + name, reason});
    for (const std::string& name : local.Folders) {
      RefuseAll(dir + name + "/", Read(dir + name + "/"), reason);
    }
  }

 private:
  api::Client& client_;
  FolderUploadPlan& plan_;
  const FolderUploadProgress& progress_;
  const fs::path root_;
  std::string failure_;
  int folders_ = 0;
};

}  // namespace

FolderUploadPlan PlanFolderUpload(api::Client& client, const std::string& localDir,
                                  const std::string& targetFolderId,
                                  const FolderUploadProgress& progress) {
  FolderUploadPlan plan;
  std::string dir = localDir;
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  std::error_code rootError;
  fs::path root = fs::canonical(platform::ToNativePath(dir), rootError);
  FolderPlanner planner(client, plan, progress, root);
  const LocalFolderContent local = planner.Read(dir);
  if (rootError || local.Error != 0) {
    plan.Refused.push_back(
        {dir, UnreadableFolderText(local.Error != 0 ? local.Error : rootError.value())});
    return plan;
  }
  const api::FolderContent target = client.ReadFolder(targetFolderId);
  if (target.Report.FolderPageStatus == 0 || !target.Report.FolderMarkerFound) {
    api::ServiceError error;
    error.Kind = target.Report.FolderPageStatus == 0 ? api::ServiceErrorKind::kNoAnswer
                                                     : api::ServiceErrorKind::kRefused;
    error.Reason = target.Report.FolderPageReason;
    error.ReasonText = target.Report.FolderPageReasonText;
    plan.Failure = error;
    planner.RefuseAll(dir, local, UnlistedReason(error));
    return plan;
  }
  bool made = false;
  const std::string top =
      planner.FolderFor(targetFolderId, LastPathComponent(dir), target.Folders, made);
  if (top.empty()) {
    planner.RefuseAll(dir, local, UploadFailureReason(*plan.Failure));
    return plan;
  }
  planner.Walk(dir, local, top, made);
  return plan;
}

}  // namespace qitong::transfer

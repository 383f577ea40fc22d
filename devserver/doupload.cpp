// "/doupload.php": the form interface of the disk (folders and files), answering JSON.
#include "devserver/service.h"

namespace qitong::devserver {
namespace {

using Json = nlohmann::ordered_json;

// Serves the form posts that manage folders and files. HandleDoUpload parses the form, locks the
// state, finds the account of the session and lets Tasks choose a method by the "task" number. The
// methods look items up through ownership checks, change the shared state in place and reply
// through Answer, where "zt" is 1 for success and 0 for a refusal. The lock is held until the
// reply is built, so pointers into the state stay valid meanwhile.
HttpResponse Answer(int zt, Json info, Json text = nullptr) {
  Json answer;
  answer["zt"] = zt;
  answer["info"] = std::move(info);
  answer["text"] = std::move(text);
  return JsonResponse(answer);
}

// Only the part after the last dot counts: "a.tar.gz" gives "gz", and BaseName gives "a.tar". A
// name without a dot has an empty extension.
std::string Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : AsciiLower(name.substr(dot + 1));
}

std::string BaseName(std::string_view name) {
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

class Tasks {
 public:
  Tasks(Service& service, const std::string& account, const FormFields& form)
      : service_(service), state_(service.state), account_(account), form_(form) {}

  HttpResponse Run(const std::string& task) {
    if (task == "2") return CreateFolder();
    if (task == "3") return DeleteFolder();
    if (task == "4") return EditFolder();
    if (task == "5") return ListFiles();
    if (task == "6") return DeleteFile();
    if (task == "11") return SetFileDescription();
    if (task == "12") return GetFileDescription();
    if (task == "16") return SetFolderPassword();
    if (task == "18") return GetFolderInfo();
    if (task == "19") return ListMoveTargets();
    if (task == "20") return MoveFile();
    if (task == "22") return GetFileInfo();
    if (task == "23") return SetFilePassword();
    return Answer(0, "未知操作。");
  }

 private:
  std::string Field(std::string_view name) const { return FormValue(form_, name); }

  // A missing, deleted or foreign folder gives null alike, so the reply does not tell them apart.
  // The root has no entry and gives null too, so it cannot be edited or deleted.
  Folder* OwnFolder(std::string_view id) {
    Folder* folder = state_.FindFolder(Trim(id));
    return folder != nullptr && !folder->deleted && folder->owner == account_ ? folder : nullptr;
  }
  File* OwnFile(std::string_view id) {
    File* file = state_.FindFile(Trim(id));
    return file != nullptr && !file->deleted && file->owner == account_ ? file : nullptr;
  }
  // Deleted folders do not block a name. `except` leaves out the folder being edited, so saving it
  // under its present name works.
  bool SiblingNamed(std::string_view parentId, std::string_view name, const Folder* except) {
    for (const Folder& folder : state_.folders) {
      if (&folder != except && !folder.deleted && folder.owner == account_ &&
          folder.parentId == parentId && folder.name == name)
        return true;
    }
    return false;
  }
  // Maps an empty id and "0" to kRootId, the form in which parentId and folderId store the root.
  static std::string NormalId(const std::string& id) {
    std::string trimmed = Trim(id);
    return trimmed.empty() || trimmed == "0" ? std::string(kRootId) : trimmed;
  }

  HttpResponse CreateFolder() {
    std::string parent = NormalId(Field("parent_id"));
    std::string name = Trim(Field("folder_name"));
    if (name.empty()) return Answer(0, "请输入文件夹名称。");
    if (!state_.IsFolderOf(parent, account_)) return Answer(0, "上级文件夹不存在。");
    if (SiblingNamed(parent, name, nullptr)) return Answer(0, "文件夹名称已存在。");
    Folder folder;
    // The id must exist before the share code, whose seed contains it.
    folder.id = state_.NewFolderId();
    folder.owner = account_;
    folder.parentId = parent;
    folder.name = name;
    folder.description = Field("folder_description");
    folder.shareCode = state_.NewShareCode('b', "folder" + folder.id);
    // Copied before the move, since the answer returns the new id.
    std::string id = folder.id;
    state_.folders.push_back(std::move(folder));
    return Answer(1, "创建成功", id);
  }

  // Moves the folder with everything below it to the recycle bin.
  HttpResponse DeleteFolder() {
    Folder* folder = OwnFolder(Field("folder_id"));
    if (folder == nullptr) return Answer(0, "文件夹不存在。");
    // Worklist of folders still to be emptied. With A holding B and B holding C, it goes from A to
    // B to C, each pass scanning all folders and files once.
    std::vector<std::string> pending = {folder->id};
    while (!pending.empty()) {
      std::string id = pending.back();
      pending.pop_back();
      for (Folder& f : state_.folders) {
        if (f.id == id) f.deleted = true;
        // Children already deleted are not queued.
        if (f.parentId == id && !f.deleted) pending.push_back(f.id);
      }
      for (File& file : state_.files) {
        if (file.folderId == id) file.deleted = true;
      }
    }
    return Answer(1, "删除成功");
  }

  HttpResponse EditFolder() {
    Folder* folder = OwnFolder(Field("folder_id"));
    if (folder == nullptr) return Answer(0, "文件夹不存在。");
    std::string name = Trim(Field("folder_name"));
    if (name.empty()) return Answer(0, "请输入文件夹名称。");
    // Checked before any field changes, so a refused edit leaves the folder as it was.
    if (SiblingNamed(folder->parentId, name, folder)) return Answer(0, "文件夹名称已存在。");
    folder->name = name;
    folder->description = Field("folder_description");
    return Answer(1, "修改成功");
  }

  Json FileEntry(const File& file) {
    Json entry;
    entry["icon"] = Extension(file.name);
    entry["id"] = file.id;
    entry["name_all"] = file.name;
    entry["name"] = BaseName(file.name);
    // Stored bytes, where present, decide the size rather than the size field.
    entry["size"] = SizeText(file.content ? file.content->size() : file.size);
    entry["time"] = file.time;
    entry["downs"] = std::to_string(file.downloads);
    entry["onof"] = file.passwordOn ? "1" : "0";
    // A number here, while "onof" above is text.
    entry["is_des"] = file.description.empty() ? 0 : 1;
    return entry;
  }

  // One page of kDiskPageSize files; a page past the end has an empty "text".
  HttpResponse ListFiles() {
    std::string folderId = NormalId(Field("folder_id"));
    if (!state_.IsFolderOf(folderId, account_)) return Answer(0, "文件夹不存在。", Json::array());
    std::string pgText = Trim(Field("pg"));
    long page = 1;
    if (!pgText.empty() && pgText.size() < 9 &&
        pgText.find_first_not_of("0123456789") == std::string::npos)
      page = std::max(1L, std::stol(pgText));
    const std::vector<const File*>& files = FilesInListingOrder(state_, folderId, account_);
    Json text = Json::array();
    size_t first = static_cast<size_t>(page - 1) * kDiskPageSize;
    for (size_t i = first; i < files.size() && i < first + kDiskPageSize; ++i) {
      text.push_back(FileEntry(*files[i]));
    }
    return Answer(1, text.empty() ? "没有更多文件" : "获取成功", text);
  }

  HttpResponse DeleteFile() {
    File* file = OwnFile(Field("file_id"));
    if (file == nullptr) return Answer(0, "文件不存在。");
    // Only the flag is set; the entry keeps its id, share code and content.
    file->deleted = true;
    return Answer(1, "已删除");
  }

  HttpResponse SetFileDescription() {
    File* file = OwnFile(Field("file_id"));
    if (file == nullptr) return Answer(0, "文件不存在。");
    file->description = Field("desc");
    return Answer(1, "修改成功");
  }

  HttpResponse GetFileDescription() {
    File* file = OwnFile(Field("file_id"));
    // Passes an empty text instead of the default null, so "text" is a string on both paths.
    if (file == nullptr) return Answer(0, "文件不存在。", "");
    return Answer(1, file->description, file->name);
  }

  // Switch "1" turns the password on (it must not be empty then); "0" turns it off. A given
  // password is stored either way.
  template <typename Item>
  HttpResponse SetPassword(Item* item, const char* missing) {
    // Null comes straight from OwnFolder or OwnFile, so the two callers need no check of their own
    // and only supply the message.
    if (item == nullptr) return Answer(0, missing);
    std::string shows = Trim(Field("shows"));
    std::string password = Field("shownames");
    if (shows != "0" && shows != "1") return Answer(0, "参数错误。");
    // A password stored earlier is enough: switching on with an empty field reuses it.
    if (shows == "1" && password.empty() && item->password.empty())
      return Answer(0, "请输入密码。");
    // An empty field never erases the stored password, so it survives switching off and on again.
    if (!password.empty()) item->password = password;
    item->passwordOn = shows == "1";
    return Answer(1, shows == "1" ? "密码已开启" : "密码已关闭");
  }
  HttpResponse SetFolderPassword() {
    return SetPassword(OwnFolder(Field("folder_id")), "文件夹不存在。");
  }
  HttpResponse SetFilePassword() { return SetPassword(OwnFile(Field("file_id")), "文件不存在。"); }

  HttpResponse GetFolderInfo() {
    Folder* folder = OwnFolder(Field("folder_id"));
    if (folder == nullptr) return Answer(0, "文件夹不存在。");
    // The details go into "info" as an object, and "text" stays null.
    Json info;
    info["name"] = folder->name;
    info["des"] = folder->description;
    info["pwd"] = folder->password;
    info["onof"] = folder->passwordOn ? "1" : "0";
    info["new_url"] = service_.ShareBase() + "/" + folder->shareCode;
    info["is_newd"] = service_.ShareBase();
    return Answer(1, info);
  }

  // Every live folder of the account except the one that holds the file.
  HttpResponse ListMoveTargets() {
    File* file = OwnFile(Field("file_id"));
    if (file == nullptr) return Answer(0, "文件不存在。");
    Json folders = Json::array();
    for (const Folder& folder : state_.folders) {
      // The root is not offered, as it has no entry in `folders`.
      if (folder.deleted || folder.owner != account_ || folder.id == file->folderId) continue;
      Json entry;
      entry["folder_name"] = folder.name;
      entry["folder_id"] = folder.id;
      folders.push_back(entry);
    }
    return Answer(1, folders);
  }

  HttpResponse MoveFile() {
    File* file = OwnFile(Field("file_id"));
    if (file == nullptr) return Answer(0, "文件不存在。");
    // An empty or "0" target means the root; after this mapping it compares correctly with
    // folderId below.
    std::string target = NormalId(Field("folder_id"));
    if (!state_.IsFolderOf(target, account_)) return Answer(0, "目标文件夹不存在。");
    if (target == file->folderId) return Answer(0, "文件已在该文件夹中。");
    file->folderId = target;
    return Answer(1, "移动成功");
  }

  HttpResponse GetFileInfo() {
    File* file = OwnFile(Field("file_id"));
    if (file == nullptr) return Answer(0, "文件不存在。");
    Json info;
    info["pwd"] = file->password;
    info["onof"] = file->passwordOn ? "1" : "0";
    // The bare share code, while GetFolderInfo returns the full address in "new_url".
    info["f_id"] = file->shareCode;
    info["taoc"] = "";
    info["is_newd"] = service_.ShareBase();
    return Answer(1, info);
  }

  Service& service_;
  DiskState& state_;
  const std::string& account_;
  const FormFields& form_;
};

}  // namespace

HttpResponse HandleDoUpload(Service& service, const RecordedRequest& request) {
  if (request.method != "POST") return Answer(0, "非法请求。");
  FormFields form = ParseForm(request.body);
  std::lock_guard<std::mutex> lock(service.state.mutex);
  std::string account = service.SessionAccount(request);
  if (account.empty()) return Answer(0, "登录超时，请重新登录。");
  const std::string task = Trim(FormValue(form, "task"));
  // Any task but a listing page may change which files a folder lists.
  if (task != "5") ++service.state.version;
  return Tasks(service, account, form).Run(task);
}

}  // namespace qitong::devserver

// The emulator's service state: accounts, sessions, folders and files, loaded from a JSON fixture.
#include "devserver/disk_state.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <unordered_set>

#include "devserver/text_util.h"

namespace qitong::devserver {
namespace {

using Json = nlohmann::json;

// Builds the service state from a JSON fixture and answers lookups on it. Load clears the old
// state, finds the highest explicit id, lets Loader append accounts, folders and files, then fills
// in missing file ids and share codes and checks them. The Find methods scan the vectors in order
// and return pointers into them, or null; such a pointer is good only until its vector grows or is
// cleared. New ids come from one counter, which Load must set before the first id is generated.
bool IsDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 19 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts integers and booleans as text, so an id may be written as 48100001 or "48100001". A
// missing member, null, a fraction, an array or an object gives the default.
std::string TextMember(const Json& object, const char* name, std::string_view def = "") {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::string(def);
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  return std::string(def);
}

// A number counts as true when it is not zero, a string only when it is exactly "1".
bool BoolMember(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return it->get<std::string>() == "1";
  return false;
}

// Walks the fixture tree depth first and appends to the state. Both methods stop at the first bad
// item with the reason in `error`, and items appended before it stay.
struct Loader {
  DiskState& state;
  std::string& error;

  bool LoadFiles(const Json& list, const std::string& owner, const std::string& folderId) {
    if (!list.is_array()) {
      error = "\"files\" must be an array";
      return false;
    }
    for (const Json& item : list) {
      if (!item.is_object() || TextMember(item, "name").empty()) {
        error = "a file needs a \"name\"";
        return false;
      }
      File file;
      // May stay empty here: no other entry refers to a file by its id, so Load assigns it at the
      // end.
      file.id = TextMember(item, "id");
      file.owner = owner;
      file.folderId = folderId;
      file.name = TextMember(item, "name");
      file.time = TextMember(item, "time", "2024-01-01 12:00:00");
      file.description = TextMember(item, "description");
      file.password = TextMember(item, "password");
      file.passwordOn = BoolMember(item, "password_on");
      file.shareCode = TextMember(item, "share_code");
      std::string downloads = TextMember(item, "downloads", "0");
      // At most eight digits reach stoi, so it cannot overflow an int; other text counts as 0.
      file.downloads = IsDecimal(downloads) && downloads.size() < 9 ? std::stoi(downloads) : 0;
      // "content" wins over "size": the size is then the byte length of the stored text, and a
      // "size" member is ignored.
      if (item.contains("content")) {
        file.content = std::make_shared<const std::string>(TextMember(item, "content"));
        file.size = file.content->size();
      } else {
        auto size = item.find("size");
        // A missing, negative, fractional or textual size is refused.
        if (size == item.end() || !size->is_number_unsigned()) {
          if (size != item.end() && size->is_number_integer() && size->get<int64_t>() >= 0) {
            file.size = size->get<uint64_t>();
          } else {
            error = "file \"" + file.name + "\" needs a \"size\" (bytes) or a \"content\"";
            return false;
          }
        } else {
          file.size = size->get<uint64_t>();
        }
      }
      state.files.push_back(std::move(file));
    }
    return true;
  }

  bool LoadFolders(const Json& list, const std::string& owner, const std::string& parentId) {
    if (!list.is_array()) {
      error = "\"folders\" must be an array";
      return false;
    }
    for (const Json& item : list) {
      if (!item.is_object() || TextMember(item, "name").empty()) {
        error = "a folder needs a \"name\"";
        return false;
      }
      Folder folder;
      folder.id = TextMember(item, "id");
      // Unlike a file, a folder needs its id at once, since its children store it as folderId or
      // parentId.
      if (folder.id.empty()) folder.id = state.NewFolderId();
      folder.owner = owner;
      folder.parentId = parentId;
      folder.name = TextMember(item, "name");
      folder.description = TextMember(item, "description");
      folder.password = TextMember(item, "password");
      folder.passwordOn = BoolMember(item, "password_on");
      folder.shareCode = TextMember(item, "share_code");
      // Copied because the folder is moved away on the next line while the id is still needed for
      // the children.
      std::string id = folder.id;
      state.folders.push_back(std::move(folder));
      if (item.contains("files") && !LoadFiles(item["files"], owner, id)) return false;
      if (item.contains("folders") && !LoadFolders(item["folders"], owner, id)) return false;
    }
    return true;
  }
};

}  // namespace

bool DiskState::Load(std::string_view fixtureJson, std::string& error) {
  accounts.clear();
  folders.clear();
  files.clear();
  sessions.clear();
  listingOrders.clear();
  ++version;
  nextId_ = 1;

  Json root = Json::parse(fixtureJson, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains("accounts") ||
      !root["accounts"].is_array()) {
    error = "the fixture must be a JSON object with an array \"accounts\"";
    return false;
  }

  // Explicit ids first, so that generated ones never collide with them.
  std::vector<const Json*> stack = {&root};
  while (!stack.empty()) {
    const Json* node = stack.back();
    stack.pop_back();
    if (node->is_object()) {
      std::string id = TextMember(*node, "id");
      if (IsDecimal(id)) nextId_ = std::max<uint64_t>(nextId_, std::stoull(id) + 1);
      for (const auto& [key, value] : node->items()) stack.push_back(&value);
    } else if (node->is_array()) {
      for (const auto& value : *node) stack.push_back(&value);
    }
  }
  if (nextId_ < 1000) nextId_ = 1000;

  Loader loader{*this, error};
  uint64_t uid = 10001;
  for (const Json& item : root["accounts"]) {
    if (!item.is_object() || TextMember(item, "account").empty()) {
      error = "an account needs an \"account\" name";
      return false;
    }
    Account account;
    account.name = TextMember(item, "account");
    account.password = TextMember(item, "password");
    account.uid = TextMember(item, "uid", std::to_string(uid++));
    account.userCode = TextMember(item, "user_code", account.name);
    if (FindAccount(account.name) != nullptr) {
      error = "account \"" + account.name + "\" appears twice";
      return false;
    }
    accounts.push_back(account);
    if (item.contains("files") &&
        !loader.LoadFiles(item["files"], account.name, std::string(kRootId)))
      return false;
    if (item.contains("folders") &&
        !loader.LoadFolders(item["folders"], account.name, std::string(kRootId)))
      return false;
  }

  // Ids and share codes that the fixture left out; duplicates are errors. The codes in use are
  // kept in a set, so that a fixture of many files loads in time linear in its size.
  std::map<std::string, int> seenIds, seenCodes;
  std::unordered_set<std::string> codesInUse;
  for (const auto& folder : folders) {
    if (!folder.shareCode.empty()) codesInUse.insert(folder.shareCode);
  }
  for (const auto& file : files) {
    if (!file.shareCode.empty()) codesInUse.insert(file.shareCode);
  }
  for (auto& folder : folders) {
    if (!folder.shareCode.empty() && folder.shareCode[0] != 'b') {
      error = "folder share codes start with \"b\": " + folder.shareCode;
      return false;
    }
    if (folder.shareCode.empty()) folder.shareCode = NewShareCode('b', "folder" + folder.id, &codesInUse);
    if (++seenIds["d" + folder.id] > 1 || ++seenCodes[folder.shareCode] > 1) {
      error = "folder id or share code appears twice: " + folder.id;
      return false;
    }
  }
  for (auto& file : files) {
    if (file.id.empty()) file.id = NewFileId();
    if (!file.shareCode.empty() && file.shareCode[0] != 'i') {
      error = "file share codes start with \"i\": " + file.shareCode;
      return false;
    }
    if (file.shareCode.empty()) file.shareCode = NewShareCode('i', "file" + file.id, &codesInUse);
    if (++seenIds["f" + file.id] > 1 || ++seenCodes[file.shareCode] > 1) {
      error = "file id or share code appears twice: " + file.id;
      return false;
    }
  }
  for (const auto& folder : folders) {
    if (!IsDecimal(folder.id)) {
      error = "folder ids are decimal numbers: " + folder.id;
      return false;
    }
  }
  for (const auto& file : files) {
    if (!IsDecimal(file.id)) {
      error = "file ids are decimal numbers: " + file.id;
      return false;
    }
  }
  return true;
}

Account* DiskState::FindAccount(std::string_view name) {
  for (auto& account : accounts) {
    if (account.name == name) return &account;
  }
  return nullptr;
}

Account* DiskState::FindAccountByUid(std::string_view uid) {
  for (auto& account : accounts) {
    if (account.uid == uid) return &account;
  }
  return nullptr;
}

// Also returns deleted folders, as FindFile does for files; callers that want live ones test
// `deleted` themselves.
Folder* DiskState::FindFolder(std::string_view id) {
  for (auto& folder : folders) {
    if (folder.id == id) return &folder;
  }
  return nullptr;
}

File* DiskState::FindFile(std::string_view id) {
  for (auto& file : files) {
    if (file.id == id) return &file;
  }
  return nullptr;
}

// Deleted folders are found too, which keeps NewShareCode from giving their codes out again.
Folder* DiskState::FindFolderByShareCode(std::string_view code) {
  for (auto& folder : folders) {
    if (folder.shareCode == code) return &folder;
  }
  return nullptr;
}

File* DiskState::FindFileByShareCode(std::string_view code) {
  for (auto& file : files) {
    if (file.shareCode == code) return &file;
  }
  return nullptr;
}

// The root has no Folder entry and belongs to every account, so it is accepted before the lookup.
bool DiskState::IsFolderOf(std::string_view id, std::string_view owner) {
  if (id == kRootId) return true;
  Folder* folder = FindFolder(id);
  return folder != nullptr && !folder->deleted && folder->owner == owner;
}

std::string DiskState::NewFolderId() { return std::to_string(nextId_++); }
std::string DiskState::NewFileId() { return std::to_string(nextId_++); }

std::string DiskState::NewShareCode(char prefix, std::string_view seed,
                                    std::unordered_set<std::string>* inUse) {
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (int attempt = 0;; ++attempt) {
    std::string digest = Sha256Hex(std::string(seed) + "#" + std::to_string(attempt));
    std::string code(1, prefix);
    for (size_t i = 0; i < 8; ++i) {
      unsigned value = static_cast<unsigned>(std::stoul(digest.substr(i * 2, 2), nullptr, 16));
      code += kAlphabet[value % (sizeof kAlphabet - 1)];
    }
    if (inUse != nullptr) {
      if (inUse->insert(code).second) return code;
    } else if (FindFolderByShareCode(code) == nullptr && FindFileByShareCode(code) == nullptr) {
      return code;
    }
  }
}

}  // namespace qitong::devserver

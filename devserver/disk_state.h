// The emulator's service state: accounts, sessions, folders and files, loaded from a JSON fixture.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qitong::devserver {

inline constexpr std::string_view kRootId = "-1";

struct Account {
  std::string name;      // the login name (UTF-8)
  std::string password;  // UTF-8
  std::string uid;       // numeric text
  std::string userCode;  // shown on the folder page after "u/"
};

struct Folder {
  std::string id;
  std::string owner;     // account name
  std::string parentId;  // kRootId for a folder in the root
  std::string name;
  std::string description;
  std::string password;
  bool passwordOn = false;
  std::string shareCode;  // "b…"
  bool deleted = false;   // in the recycle bin
};

struct File {
  std::string id;
  std::string owner;
  std::string folderId;  // kRootId for a file in the root
  std::string name;
  uint64_t size = 0;
  std::string time;  // as the service writes it
  std::string description;
  std::string password;
  bool passwordOn = false;
  std::string shareCode;  // "i…"
  bool deleted = false;
  // Stored bytes (uploads, fixture texts), shared with answers being streamed; null: generated.
  std::shared_ptr<const std::string> content;
  int downloads = 0;
};

// Plain data guarded by `mutex`: every reader and writer holds it for the whole operation.
// Ids are decimal texts of any length (they may exceed 32 bits).
class DiskState {
 public:
  // Replaces the state by the fixture; false with `error` when it is not a valid fixture.
  bool Load(std::string_view fixtureJson, std::string& error);

  std::mutex mutex;
  std::vector<Account> accounts;
  std::vector<Folder> folders;
  std::vector<File> files;
  std::map<std::string, std::string> sessions;  // session token -> account name

  // Raised by every change that may add, remove, move or renumber a file (uploads, the disk
  // tasks other than a listing page, Load): the listing order kept per folder is remade after it.
  uint64_t version = 0;
  struct ListingOrder {
    uint64_t version = 0;
    std::vector<const File*> files;
  };
  // Per owner and folder id ("owner\0id"), the folder's live files of that owner in the order the
  // service lists them, as of `version`
  // (FilesInListingOrder); so that a page of a large folder costs the page, not a sort.
  std::map<std::string, ListingOrder, std::less<>> listingOrders;

  Account* FindAccount(std::string_view name);
  Account* FindAccountByUid(std::string_view uid);
  Folder* FindFolder(std::string_view id);
  File* FindFile(std::string_view id);
  Folder* FindFolderByShareCode(std::string_view code);
  File* FindFileByShareCode(std::string_view code);
  // True when `id` is the root or a live folder of `owner`.
  bool IsFolderOf(std::string_view id, std::string_view owner);

  std::string NewFolderId();
  std::string NewFileId();
  // A share code that no folder or file has yet: `prefix` and eight letters or digits. With
  // `inUse`, the codes in use are those of the set (which receives the new one) rather than
  // those of the folders and files.
  std::string NewShareCode(char prefix, std::string_view seed,
                           std::unordered_set<std::string>* inUse = nullptr);

 private:
  uint64_t nextId_ = 1;
};

}  // namespace qitong::devserver

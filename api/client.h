// Client: the one object of a running client that holds the session with the service and the
// user's switches, and makes every exchange of the account host as a typed result.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
#include "api/folder_listing.h"
#include "api/load_folder.h"
#include "api/service_result.h"

namespace qitong::api {

// The switches of the download settings that the workers read while they run (选择框_启动断点续载,
// 选择框_智能处理ke扩展名, 选择框_固定下载储存位置). Any thread.
struct TransferSwitches {
  std::atomic<bool> ResumeDownloads{false};
  std::atomic<bool> SmartKeExtension{false};
  std::atomic<bool> UseFixedDownloadDir{false};
  // Connections a download may open at once for one file (1: one, as a plain fetch does).
  std::atomic<int> DownloadConnections{4};
  // Files a download run transfers at once (1: one after the other). The settings' value
  // (default 3) replaces this one where they are loaded.
  std::atomic<int> DownloadTasks{1};
};

// The GUI, the CLI and each test make their own Client and pass it to what needs it. The
// addresses of the service come from section "服务" of the configuration file, read at each
// request (api/service_settings.h).
//
// Threads: every member function may be called from any thread. The exchanges block for their
// requests and watch the calling thread's abort token (net/abort_token.h); each one works on a
// copy of the session cookie taken when it starts, and cookies the answer sets never change the
// session (only CheckSession and Login do, as they say).
class Client {
 public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- the session ----
  // The cookie sent to the account host, and the user text of the logout link.
  std::string Cookie() const;
  void SetCookie(std::string cookie);
  std::string User() const;
  void SetUser(std::string user);

  // Does the session cookie still open the disk page? GETs "/mydisk.php" with the cookie; the
  // session cookie becomes the cookie merged with what the answer sets, whatever the outcome,
  // and on success User() becomes the session's user text. See ReadSessionCheck.
  Result<Session> CheckSession();
  // Logs in with the account and the password (percent-encoded) and the form hash of the
  // settings. The session cookie becomes exactly the cookies the answer sets, whatever the
  // outcome; on success User() becomes the account. See ReadLogin.
  Result<Session> Login(std::string_view account, std::string_view password);
  // Ends the session at the service (GET "/account.php?action=logout&" + User() with the cookie
  // and no user-agent line; the answer is not read) and empties the saved cookie "ck". The
  // session itself keeps its values.
  void Logout();

  // ---- listing ----
  // ReadFolder (api/load_folder.h) with the session cookie.
  FolderContent ReadFolder(
      std::string_view folderId,
      const std::function<void(const std::vector<DiskRow>&)>& onFolderRows = {});
  // ReadFolderProgressive (api/load_folder.h) with the session cookie.
  FolderContent ReadFolderProgressive(std::string_view folderId, const RowsCallback& onRows,
                                      const ListingOptions& options = {});
  // The subfolders of a folder ("-1": the root) as its folder page lists them, names and IDs in
  // page order: the one folder page request of a listing, without the details of each folder
  // and without the files. Entries without an ID are left out. Nothing back: kNoAnswer; a page
  // without the folder list: kNotUnderstood.
  Result<std::vector<FolderPage::Entry>> Subfolders(std::string_view folderId);

  // ---- folders ----
  Result<FolderDetails> FolderInfo(std::string_view folderId);
  Result<Done> CreateFolder(std::string_view parentId, std::string_view name,
                            std::string_view description);
  Result<Done> EditFolder(std::string_view folderId, std::string_view name,
                          std::string_view description);
  Result<Done> DeleteFolder(std::string_view folderId);
  Result<Done> SetFolderPassword(std::string_view folderId, bool on, std::string_view password);

  // ---- files ----
  Result<FileDetails> FileInfo(std::string_view fileId);
  Result<Done> DeleteFile(std::string_view fileId);
  Result<std::string> FileDescription(std::string_view fileId);
  Result<Done> SetFileDescription(std::string_view fileId, std::string_view description);
  Result<Done> SetFilePassword(std::string_view fileId, bool on, std::string_view password);
  Result<std::vector<MoveTarget>> MoveTargets(std::string_view fileId);
  // A target whose integer value is below 1 is sent as "-1" (MoveTargetId).
  Result<Done> MoveFile(std::string_view targetFolderId, std::string_view fileId);

  // ---- settings ----
  TransferSwitches& Switches() { return switches_; }
  const TransferSwitches& Switches() const { return switches_; }

 private:
  mutable std::mutex mutex_;  // cookie_, user_
  std::string cookie_;
  std::string user_;
  TransferSwitches switches_;
};

}  // namespace qitong::api

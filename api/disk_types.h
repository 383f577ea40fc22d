// What the service describes, as values: the session, folder and file entries and details, move
// targets, the share link, and the outcome of a change. Texts are code page 936 and keep the
// service's own spelling (ids are texts, never narrowed to numbers).
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// A session the service accepted.
struct Session {
  std::string Cookie;  // the cookie text to send to the account host
  std::string User;    // the user text of the logout link (a check) or the account (a login)
  std::string Greeting;  // "登录成功，欢迎回来：" + user, or "登录成功，欢迎您回来：" + account
};

// One subfolder of a listing (an element of the folder document's "FolderList").
struct FolderEntry {
  std::string Id;  // empty when the page gave none
  std::string Name;
  std::string Description;  // as the listing stores it (ListingEscape'd)
  std::string Password;
  std::string PasswordSwitch;  // "1" on
  std::string ShareUrl;
};

// One file of a listing (an element of the file document's "FileList").
struct FileEntry {
  std::string Id;
  std::string Name;            // "name_all": the full name with its extension
  std::string Size;            // as the service writes it
  std::string Time;            // as the service writes it
  std::string HasDescription;  // the service's "is_des" flag
};

// The share link of a file or a folder, and its password when the password is on.
struct ShareLink {
  std::string Address;
  std::string Password;
  bool PasswordOn = false;

  // A file's link text: the address, then "\r\n密码:" + password when the password is on.
  std::string FileText() const;
  // A folder's link text: WithPassword(address, password) when the password is on, else the
  // bare address.
  std::string FolderText() const;
  // "外链:" + link + "\r\n密码:" + password: the form the password windows show.
  static std::string WithPassword(std::string_view link, std::string_view password);
};

// A folder's details (task 18).
struct FolderDetails {
  std::string Name;  // empty: the folder no longer exists
  std::string Description;
  std::string Password;
  std::string PasswordSwitch;  // "1" on, "0" off
  std::string ShareUrl;        // "new_url"

  bool Exists() const { return !Name.empty(); }
  ShareLink Link() const { return {ShareUrl, Password, PasswordSwitch == "1"}; }
};

// A file's details (task 22).
struct FileDetails {
  std::string PasswordSwitch;  // "onof": "1" on, "0" off; empty when the file is gone
  std::string Password;
  std::string ShareBase;  // "is_newd": the base address of the share link
  std::string ShareCode;  // "f_id": the file's share code; empty when the file is gone

  // The service's sign that the file still exists: both the switch and the code are there.
  bool Exists() const { return !PasswordSwitch.empty() && !ShareCode.empty(); }
  // ShareBase + "/" + ShareCode.
  std::string ShareAddress() const { return ShareBase + "/" + ShareCode; }
  ShareLink Link() const { return {ShareAddress(), Password, PasswordSwitch == "1"}; }
  // The password a download sends: empty when the switch is "0", the password otherwise.
  std::string DownloadPassword() const { return PasswordSwitch == "0" ? std::string() : Password; }
};

// A folder the service offers as the target of a move (task 19).
struct MoveTarget {
  std::string Name;
  std::string Id;
};

// A change the service accepted.
struct Done {
  std::string Message;  // the service's message ("info" when a text or a number); may be empty
  std::string Answer;   // the answer as a toast quotes it whole
  std::string NewId;    // the id of what was made ("text" of a create or an upload), else empty
  std::string Status;   // the answer's "zt" as text ("1"); empty when it has none
};

}  // namespace qitong::api

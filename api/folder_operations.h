// The requests that read and change folders of the account ("/doupload.php" tasks 18, 3, 2, 4,
// 16). Front ends use Client (api/client.h), which reads the answers.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

struct Reply;

// Every routine here POSTs one task to "/doupload.php" with `cookie` as the request's cookie
// text (merging answer cookies changes only the request's copy) and the user-agent line, and
// returns the answer converted with Utf8ToGbk, unparsed. Empty text when the service could not
// be reached. `reply` (optional) receives how the exchange went (api/disk_request.h). Every value
// of the body is percent-encoded (FormValue). IDs are texts and are sent as they are given, never
// narrowed to a number. Texts are code page 936. Each blocks for one request; any thread.
//
// The answer form: "zt" 1 on success and 0 on failure; "info" the message text, or for
// GetFolderInfo on success an object with "name" (empty when the folder is gone), "des", "pwd",
// "onof" ("1": password on) and "new_url" (the folder's share link).

// "task=18&folder_id=" + id.
std::string GetFolderInfo(std::string_view folderId, std::string_view cookie,
                          Reply* reply = nullptr);

// "task=3&folder_id=" + id.
std::string DeleteFolder(std::string_view folderId, std::string_view cookie,
                         Reply* reply = nullptr);

// "task=2&parent_id=" + parent + "&folder_name=" + name + "&folder_description=" + description
// (the description field is there even when empty).
std::string CreateFolder(std::string_view parentId, std::string_view name,
                         std::string_view description, std::string_view cookie,
                         Reply* reply = nullptr);

// "task=4&folder_id=" + id + "&folder_name=" + name + "&folder_description=" + description.
std::string EditFolder(std::string_view folderId, std::string_view name,
                       std::string_view description, std::string_view cookie,
                       Reply* reply = nullptr);

// "task=16&folder_id=" + id + "&shows=" + switch ("1" on, "0" off) + "&shownames=" + password
// (the password field is there with either switch, empty or not).
std::string SetFolderPassword(std::string_view folderId, std::string_view passwordSwitch,
                              std::string_view password, std::string_view cookie,
                              Reply* reply = nullptr);

}  // namespace qitong::api

// Folder tasks of "/doupload.php".
#include "api/folder_operations.h"

#include "api/disk_request.h"

namespace qitong::api {

// Builds one form body per folder action and returns PostDiskTask's answer as it came, leaving
// success or refusal for the caller to read. No call depends on an earlier one, and nothing is
// kept between them. The folder listing calls GetFolderInfo once for each entry with an ID.
std::string GetFolderInfo(std::string_view folderId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=18&folder_id=" + FormValue(folderId), cookie, reply);
}

std::string DeleteFolder(std::string_view folderId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=3&folder_id=" + FormValue(folderId), cookie, reply);
}

std::string CreateFolder(std::string_view parentId, std::string_view name,
                         std::string_view description, std::string_view cookie, Reply* reply) {
  // The ID goes out as "parent_id", since it names the folder to create in; the other tasks here
  // send "folder_id".
  return PostDiskTask("task=2&parent_id=" + FormValue(parentId) + "&folder_name=" +
                          FormValue(name) + "&folder_description=" + FormValue(description),
                      cookie, reply);
}

std::string EditFolder(std::string_view folderId, std::string_view name,
                       std::string_view description, std::string_view cookie, Reply* reply) {
  // Name and description both go out in every call, so a caller changing one must supply the other
  // too.
  return PostDiskTask("task=4&folder_id=" + FormValue(folderId) + "&folder_name=" +
                          FormValue(name) + "&folder_description=" + FormValue(description),
                      cookie, reply);
}

std::string SetFolderPassword(std::string_view folderId, std::string_view passwordSwitch,
                              std::string_view password, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=16&folder_id=" + FormValue(folderId) + "&shows=" +
                          FormValue(passwordSwitch) + "&shownames=" + FormValue(password),
                      cookie, reply);
}

}  // namespace qitong::api

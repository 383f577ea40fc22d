// File tasks of "/doupload.php".
#include "api/file_operations.h"

#include "api/disk_request.h"

namespace qitong::api {

// Turns each file action into a single form body and hands it to PostDiskTask, whose answer goes
// back to the caller unread. The routines share no state and need no order among themselves.
// Values go through FormValue, so an "&" or "=" inside a description or password can't start a new
// field. MoveFile alone changes an argument first, passing its target through MoveTargetId.
std::string GetFileInfo(std::string_view fileId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=22&file_id=" + FormValue(fileId), cookie, reply);
}

std::string DeleteFile(std::string_view fileId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=6&file_id=" + FormValue(fileId), cookie, reply);
}

std::string GetFileDescription(std::string_view fileId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=12&file_id=" + FormValue(fileId), cookie, reply);
}

std::string SetFileDescription(std::string_view fileId, std::string_view description,
                               std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=11&file_id=" + FormValue(fileId) + "&desc=" + FormValue(description),
                      cookie, reply);
}

std::string SetFilePassword(std::string_view fileId, std::string_view passwordSwitch,
                            std::string_view password, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=23&file_id=" + FormValue(fileId) + "&shows=" +
                          FormValue(passwordSwitch) + "&shownames=" + FormValue(password),
                      cookie, reply);
}

std::string ListMoveTargets(std::string_view fileId, std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=19&file_id=" + FormValue(fileId), cookie, reply);
}

std::string MoveFile(std::string_view targetFolderId, std::string_view fileId,
                     std::string_view cookie, Reply* reply) {
  return PostDiskTask("task=20&folder_id=" + FormValue(MoveTargetId(targetFolderId)) +
                          "&file_id=" + FormValue(fileId),
                      cookie, reply);
}

// Only the sign and the leading digits are judged, but the text is returned whole. "12ab" and "+7"
// come back unchanged, while "", "0", "-5", "abc" and "0x5" all give "-1".
std::string MoveTargetId(std::string_view targetFolderId) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < targetFolderId.size() && (targetFolderId[pos] == '-' || targetFolderId[pos] == '+')) {
    negative = targetFolderId[pos] == '-';
    ++pos;
  }
  bool nonZero = false;
  for (; pos < targetFolderId.size() && targetFolderId[pos] >= '0' && targetFolderId[pos] <= '9';
       ++pos) {
    // Leading zeros don't decide the result: for "007" the flag turns true at the 7 and stays so.
    nonZero = nonZero || targetFolderId[pos] != '0';
  }
  // Compared digit by digit, so an ID beyond any integer type is still judged rightly.
  if (!nonZero || negative) return "-1";
  return std::string(targetFolderId);
}

}  // namespace qitong::api

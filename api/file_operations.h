// The requests that read and change single files of the account ("/doupload.php" tasks 22, 6,
// 12, 11, 23, 19, 20). Front ends use Client (api/client.h), which reads the answers.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

struct Reply;

// Every routine here POSTs one task to "/doupload.php" with `cookie` as the request's cookie
// text (merging answer cookies changes only the request's copy) and the user-agent line, and
// returns the answer converted with Utf8ToGbk, unparsed. Empty text when the service could not
// be reached. `reply` (optional) receives how the exchange went (api/disk_request.h). Every value
// of the body is percent-encoded (FormValue). IDs are texts, sent as given, never narrowed to a
// number. Texts are code page 936. Each blocks for one request; any thread.

// "task=22&file_id=" + id. On success "info" holds "onof", "pwd", "is_newd" and "f_id": the share
// link is info['is_newd'] + "/" + info['f_id']; an empty "onof" or "f_id" means the file is gone.
std::string GetFileInfo(std::string_view fileId, std::string_view cookie, Reply* reply = nullptr);

// "task=6&file_id=" + id.
std::string DeleteFile(std::string_view fileId, std::string_view cookie, Reply* reply = nullptr);

// "task=12&file_id=" + id. "info" is the description, "text" non-empty when the file was found.
std::string GetFileDescription(std::string_view fileId, std::string_view cookie,
                               Reply* reply = nullptr);

// "task=11&file_id=" + id + "&desc=" + description (ends with "&desc=" when it is empty).
std::string SetFileDescription(std::string_view fileId, std::string_view description,
                               std::string_view cookie, Reply* reply = nullptr);

// "task=23&file_id=" + id + "&shows=" + switch ("1" on, "0" off) + "&shownames=" + password.
std::string SetFilePassword(std::string_view fileId, std::string_view passwordSwitch,
                            std::string_view password, std::string_view cookie,
                            Reply* reply = nullptr);

// "task=19&file_id=" + id. "info" is an array of the folders the service offers as targets,
// each with "folder_name" and "folder_id".
std::string ListMoveTargets(std::string_view fileId, std::string_view cookie,
                            Reply* reply = nullptr);

// "task=20&folder_id=" + MoveTargetId(target) + "&file_id=" + id. "info" is the message.
std::string MoveFile(std::string_view targetFolderId, std::string_view fileId,
                     std::string_view cookie, Reply* reply = nullptr);

// The folder ID MoveFile sends for `targetFolderId`: "-1" when its integer value (optional sign,
// then the leading decimal digits; none read as 0) is below 1, otherwise the text unchanged.
std::string MoveTargetId(std::string_view targetFolderId);

}  // namespace qitong::api

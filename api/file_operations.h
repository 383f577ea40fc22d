// Requests that read and change single files of the account ("/doupload.php" tasks 22, 6, 12,
// 11, 23, 19, 20).
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// Every routine here POSTs one task to "/doupload.php" with `cookie` (empty: a copy of
// App().SessionCookie; merging never changes SessionCookie) and the user-agent line, and returns
// the answer converted with Utf8ToGbk, unparsed. Empty text when the service could not be
// reached. `status` (optional) receives the HTTP status, 0 for no answer. Every value of the body
// is percent-encoded (FormValue). IDs are texts, sent as given, never narrowed to a number.
// Texts are code page 936. Each blocks for one request; call with an empty cookie only on the
// thread that owns the session.

// "task=22&file_id=" + id. On success "info" holds "onof", "pwd", "is_newd" and "f_id": the share
// link is info['is_newd'] + "/" + info['f_id']; an empty "onof" or "f_id" means the file is gone.
std::string GetFileInfo(std::string_view fileId, std::string_view cookie = {},
                        int* status = nullptr);

// "task=6&file_id=" + id.
std::string DeleteFile(std::string_view fileId, std::string_view cookie = {},
                       int* status = nullptr);

// "task=12&file_id=" + id. "info" is the description, "text" non-empty when the file was found.
std::string GetFileDescription(std::string_view fileId, std::string_view cookie = {},
                               int* status = nullptr);

// "task=11&file_id=" + id + "&desc=" + description (ends with "&desc=" when it is empty).
std::string SetFileDescription(std::string_view fileId, std::string_view description,
                               std::string_view cookie = {}, int* status = nullptr);

// "task=23&file_id=" + id + "&shows=" + switch ("1" on, "0" off) + "&shownames=" + password.
std::string SetFilePassword(std::string_view fileId, std::string_view passwordSwitch,
                            std::string_view password, std::string_view cookie = {},
                            int* status = nullptr);

// "task=19&file_id=" + id, with a copy of the session cookie (or `cookie`, a copy taken by a
// caller that runs off the session's thread). "info" is an array of the folders the service
// offers as targets, each with "folder_name" and "folder_id".
std::string ListMoveTargets(std::string_view fileId, int* status = nullptr,
                            std::string_view cookie = {});

// "task=20&folder_id=" + target + "&file_id=" + id, with a copy of the session cookie (or
// `cookie`, as for ListMoveTargets). A target whose integer value is below 1 (the root row
// carries -1; 0, an empty or non-numeric text) is sent as "-1". "info" is the message.
std::string MoveFile(std::string_view targetFolderId, std::string_view fileId,
                     int* status = nullptr, std::string_view cookie = {});

// The folder ID MoveFile sends for `targetFolderId`: "-1" when its integer value (optional sign,
// then the leading decimal digits; none read as 0) is below 1, otherwise the text unchanged.
std::string MoveTargetId(std::string_view targetFolderId);

}  // namespace qitong::api

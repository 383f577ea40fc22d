// UploadFile: one local file sent into a folder of the account as a multipart/form-data POST to
// the account host's "/fileup.php".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qitong::transfer {

// How far a file is: `sent` of its `total` bytes have been handed to the connection. Called on
// the uploading thread, after every piece of the body (often: callers thin it out).
using UploadProgressFunction = std::function<void(std::int64_t sent, std::int64_t total)>;

// Sends the file `path` (code page 936) into folder `folderId` with the session cookie `cookie`.
// The body is the filled template (transfer/upload_form.h), the file's bytes and the closing
// delimiter; the file is read while it is sent, never held whole in memory. Returns the service's
// answer converted to code page 936 (JSON), or empty text when the file cannot be read or the
// request fails. Blocks the calling thread; the thread's abort token (net/abort_token.h) ends the
// request early. `progress`, when given, follows the file's bytes as they go out. With the
// empty text, `whyNoAnswer` (when given) receives why, for the user (code page 936):
// UnreadableFileText for a file that cannot be read, the "无法连接服务（…）" text of the transport's
// failure (api::NoAnswerText) for a service that gave no answer; it is emptied otherwise.
std::string UploadFile(const std::string& path, const std::string& folderId,
                       const std::string& cookie, const UploadProgressFunction& progress = {},
                       std::string* whyNoAnswer = nullptr);

// Why a file cannot be read, from the errno of its open (code page 936): "无法读取文件（没有读取
// 权限）" for EACCES and EPERM, else the system's text in the brackets.
std::string UnreadableFileText(int error);

}  // namespace qitong::transfer

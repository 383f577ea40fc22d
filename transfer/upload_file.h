// UploadFile: one local file sent into a folder of the account as a multipart/form-data POST to
// the account host's "/fileup.php".
#pragma once

#include <string>

namespace qitong::transfer {

// Sends the file `path` (code page 936) into folder `folderId` with the session cookie `cookie`.
// The body is the filled template (transfer/upload_form.h), the file's bytes and the closing
// delimiter; the file is read while it is sent, never held whole in memory. Returns the service's
// answer converted to code page 936 (JSON), or empty text when the file cannot be read or the
// request fails. Blocks the calling thread; the thread's abort token (net/abort_token.h) ends the
// request early.
std::string UploadFile(const std::string& path, const std::string& folderId,
                       const std::string& cookie);

}  // namespace qitong::transfer

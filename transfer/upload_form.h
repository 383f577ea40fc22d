// The multipart/form-data body of an upload: fixed boundary, fixed template, adjusted names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qitong::transfer {

// The boundary, and the two header lines the upload request carries (besides the defaults and
// the cookie line of the request routine).
inline constexpr std::string_view kUploadBoundary = "----WebKitFormBoundaryeGCDJwoQEiqYHenN";
std::string UploadHeaderText();

// The name a file is uploaded under: FileNameOfPath(path, true); ".*.ke" appended when it has no
// extension, then ".ke" appended when the form MIME table does not know its extension.
// "readme" gives "readme.*.ke", "photo.heic" gives "photo.heic.ke", "Report.PDF" stays.
std::string AdjustedUploadName(std::string_view path);

// `text` made fit to stand inside a quoted parameter of a part header: '"', CR and LF become
// "%22", "%0D" and "%0A", as browsers write them in a form's filename; every other byte stays
// as it is (the quote and the line ends never occur inside a UTF-8 or code-936 character). A
// name can then neither close its quotes and add parameters nor add header lines. Pure.
std::string PartHeaderValue(std::string_view text);

// The body around the file's bytes. `head` is the filled template: the parts task, folder_id,
// id, name, type, lastModifiedDate, size and the start of the file part, each after the
// delimiter line "--" + boundary; `tail` is CR LF, the delimiter and "--" (no CR LF after it).
// The name goes in as UTF-8 (both in the "name" field and the filename attribute, there through
// PartHeaderValue); every other byte is code page 936.
struct UploadForm {
  std::string head;
  std::string tail;
};

// `adjustedName` is code page 936 (AdjustedUploadName); `dateText` is BrowserDateText of the
// file's last-write time; `size` is the number of content bytes that will follow `head`.
UploadForm BuildUploadForm(std::string_view adjustedName, std::string_view folderId,
                           std::int64_t size, std::string_view dateText);

}  // namespace qitong::transfer

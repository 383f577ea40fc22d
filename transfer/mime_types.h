// The two MIME tables of the upload form and the lookup by file name.
#pragma once

#include <string>
#include <string_view>

namespace qitong::transfer {

// The tables hold the same 42 extensions in the same order, as lines "<" + extension + ">" +
// MIME type + "</>" joined by CR LF. The form table gives the "type" field of the upload form,
// the part table the Content-Type of the file part; they differ for ".e" and ".epub".
const std::string& FormMimeTable();
const std::string& PartMimeTable();

// The MIME type of the name's extension (core::FileExtension; ".*.ke" when it has none) in
// `table`, the key compared ignoring case; empty text when the extension is not in the table.
std::string MimeTypeForName(std::string_view name, std::string_view table);

}  // namespace qitong::transfer

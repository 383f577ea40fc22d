// A multipart/form-data parser that reads a body as a real form handler does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devserver/emulator.h"

namespace qitong::devserver {

// The boundary parameter of a "multipart/form-data; boundary=..." content type (quotes removed);
// empty when the type is not multipart/form-data or has no boundary.
std::string MultipartBoundary(std::string_view contentType);

// Splits `body` into its parts. The body may start with a preamble; each part is headers, an
// empty line and data up to CR LF + "--" + boundary; the closing delimiter ends the parts and
// whatever follows it is ignored. False (with `error`) when the body is not well formed: no
// opening delimiter, a part without its header end, or no closing delimiter.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts,
                    std::string& error);

}  // namespace qitong::devserver

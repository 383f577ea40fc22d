// A multipart/form-data parser that reads a body as a real form handler does.
#include "devserver/multipart.h"

#include "devserver/text_util.h"

namespace qitong::devserver {
namespace {

// The value of parameter `name` in a header value like `form-data; name="a"; filename="b"`:
// quoted values run to the next quote (browsers encode quotes inside as %22), bare values to ";".
bool HeaderParameter(std::string_view value, std::string_view name, std::string& out) {
  // Each round starts by looking for a semicolon, which skips the leading "form-data" or media
  // type. Keys are lowercased before the comparison, so `name` must be passed in lower case. The
  // first match wins, and `out` is left alone when there is none.
  size_t at = 0;
  while (at < value.size()) {
    size_t semicolon = value.find(';', at);
    if (semicolon == std::string_view::npos) return false;
    at = semicolon + 1;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    size_t eq = value.find('=', at);
    if (eq == std::string_view::npos) return false;
    std::string key = AsciiLower(Trim(value.substr(at, eq - at)));
    size_t start = eq + 1;
    size_t end;
    std::string text;
    if (start < value.size() && value[start] == '"') {
      // Searching for the quote rather than ";" keeps a value such as "a;b" whole. An unclosed
      // quote takes the rest of the header.
      end = value.find('"', start + 1);
      if (end == std::string_view::npos) end = value.size();
      text = std::string(value.substr(start + 1, end - start - 1));
      at = end + 1;
    } else {
      end = value.find(';', start);
      if (end == std::string_view::npos) end = value.size();
      text = Trim(value.substr(start, end - start));
      // Stays on the semicolon, because the next round searches for it from here.
      at = end;
    }
    if (key == name) {
      out = text;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MultipartBoundary(std::string_view contentType) {
  std::string lower = AsciiLower(contentType);
  if (!StartsWith(Trim(lower), "multipart/form-data")) return {};
  std::string boundary;
  // Reads the original text, not the lowercased copy: boundaries are case-sensitive and must match
  // the body exactly.
  if (!HeaderParameter(contentType, "boundary", boundary)) return {};
  return boundary;
}

bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts,
                    std::string& error) {
  parts.clear();
  if (boundary.empty()) {
    error = "no boundary";
    return false;
  }
  const std::string delimiter = "--" + std::string(boundary);
  // The CR LF before a delimiter belongs to the delimiter, so part data does not end with it. For
  // boundary "X", `delimiter` is the 3 bytes "--X" and `inner` is 5 bytes.
  const std::string inner = "\r\n" + delimiter;
  size_t at;
  if (StartsWith(body, delimiter)) {
    at = delimiter.size();
  } else {
    at = body.find(inner);
    if (at == std::string_view::npos) {
      error = "no opening delimiter";
      return false;
    }
    at += inner.size();
  }
  // At the top of each round `at` is just past a delimiter and at most body.size(), so substr
  // cannot throw. An error leaves the parts completed so far in `parts`.
  for (;;) {
    // After a delimiter: "--" closes, otherwise optional padding and CR LF open a part.
    if (body.substr(at, 2) == "--") return true;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") {
      error = "a delimiter is not followed by CR LF";
      return false;
    }
    at += 2;
    FormPart part;
    size_t headEnd;
    if (body.substr(at, 2) == "\r\n") {
      headEnd = at;  // a part without headers
    } else {
      headEnd = body.find("\r\n\r\n", at);
      if (headEnd == std::string_view::npos) {
        error = "a part has no end of headers";
        return false;
      }
      part.headerLines = Split(body.substr(at, headEnd - at), "\r\n");
      // Moves past the last header's CR LF to that of the empty line, where the branch without
      // headers already stands. With "--X", CR LF and the header "A: b", `at` is 5, headEnd goes
      // from 9 to 11 and the data starts at 13.
      headEnd += 2;
    }
    size_t dataStart = headEnd + 2;
    size_t dataEnd = body.find(inner, dataStart);
    if (dataEnd == std::string_view::npos) {
      error = "no closing delimiter";
      return false;
    }
    part.data = std::string(body.substr(dataStart, dataEnd - dataStart));
    for (const std::string& line : part.headerLines) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = AsciiLower(Trim(line.substr(0, colon)));
      std::string value = Trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        HeaderParameter(value, "name", part.name);
        std::string fileName;
        // Stored only when the parameter is present; filename="" counts as present.
        if (HeaderParameter(value, "filename", fileName)) part.fileName = fileName;
      } else if (name == "content-type") {
        part.contentType = value;
      }
    }
    parts.push_back(std::move(part));
    at = dataEnd + inner.size();
  }
}

}  // namespace qitong::devserver

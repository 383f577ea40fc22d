// What the emulator's request handlers share: the state, the hosts, the per-run secret; answers.
#include "devserver/service.h"

#include <openssl/rand.h>

#include <algorithm>

namespace qitong::devserver {

// SHA-256 gives 64 hex digits and the first 24 are kept. Callers put the purpose in front of the
// id ("direct:", "sign:", "probe:", ...), so a signature made for one use of a file does not match
// another use of the same file.
std::string Service::Sign(std::string_view what) const {
  return Sha256Hex(secret + "|" + std::string(what)).substr(0, 24);
}

// A request without the cookie and one with an unknown token both give an empty account, so
// callers cannot tell the two apart.
std::string Service::SessionAccount(const RecordedRequest& request) {
  std::string token = CookieValue(request, kSessionCookie);
  if (token.empty()) return {};
  // Looked up with find because operator[] would add an empty session for any token a client
  // sends.
  auto it = state.sessions.find(token);
  if (it == state.sessions.end()) return {};
  return it->second;
}

std::string Service::NewSession(const std::string& account) {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  // The view needs the explicit length because a random byte may be zero. Hex turns the 16 bytes
  // into 32 characters that fit in a Cookie header as they are.
  std::string token = HexOf(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  state.sessions[token] = account;
  return token;
}

std::string Service::DirectUrl(const File& file) const {
  return DownloadBase() + "/d/" + file.id + "/" + Sign("direct:" + file.id);
}

// The result refers to the vector kept in state.listingOrders. A later call with the same key
// refills that vector once state.version has moved, so use it only while the lock is held. The
// kept pointers rely on state.version changing whenever the files change.
const std::vector<const File*>& FilesInListingOrder(DiskState& state, std::string_view folderId,
                                                    std::string_view owner) {
  // Kept per account and folder: the root ("-1") is every account's.
  std::string key(owner);
  // The zero byte keeps the two parts apart: without it owner "a" with folder "12" and owner "a1"
  // with folder "2" would share one entry.
  key.push_back('\0');
  key.append(folderId);
  auto kept = state.listingOrders.find(key);
  // One version covers the whole state, so a change in one folder makes every kept listing stale.
  // Each is rebuilt when it is next asked for.
  if (kept != state.listingOrders.end() && kept->second.version == state.version) {
    return kept->second.files;
  }
  std::vector<const File*> files;
  // The root ("-1") is every account's: its files are told apart by their owner.
  for (const File& file : state.files) {
    if (file.folderId == folderId && !file.deleted && file.owner == owner) files.push_back(&file);
  }
  // Ids are texts, so the longer one counts as larger and equal lengths compare by character:
  // "1000" comes before "999", which a plain text comparison would reverse. This is numeric order
  // as long as ids are digits without leading zeros.
  std::stable_sort(files.begin(), files.end(), [](const File* a, const File* b) {
    if (a->id.size() != b->id.size()) return a->id.size() > b->id.size();
    return a->id > b->id;
  });
  // A stale entry is refilled in place. The key is moved from here and must not be used below.
  if (kept == state.listingOrders.end()) {
    kept = state.listingOrders.emplace(std::move(key), DiskState::ListingOrder{}).first;
  }
  kept->second.version = state.version;
  kept->second.files = std::move(files);
  return kept->second.files;
}

// Walks the raw header lines because Cookie may be sent more than once; the first match wins. The
// header name ignores case, the cookie name does not.
std::string CookieValue(const RecordedRequest& request, std::string_view name) {
  for (const std::string& line : request.headerLines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || !EqualsIgnoreCase(Trim(line.substr(0, colon)), "Cookie"))
      continue;
    for (const std::string& item : Split(line.substr(colon + 1), ";")) {
      std::string trimmed = Trim(item);
      size_t eq = trimmed.find('=');
      // Cutting at the first "=" keeps later ones in the value: "a=b=c" gives "b=c" for "a".
      if (eq != std::string::npos && Trim(trimmed.substr(0, eq)) == name)
        return Trim(trimmed.substr(eq + 1));
    }
  }
  return {};
}

FormFields RequestForm(const RecordedRequest& request) {
  // Fields in the address of a POST are not read.
  return ParseForm(request.method == "POST" ? std::string_view(request.body)
                                            : std::string_view(request.query));
}

HttpResponse HtmlResponse(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.Add("Content-Type", "text/html; charset=utf-8");
  response.body = std::move(body);
  return response;
}

// No status is set here, so a refusal and a success go out with the same one and the client has to
// read the fields of the JSON.
HttpResponse JsonResponse(const nlohmann::ordered_json& value) {
  HttpResponse response;
  // As a PHP service sends it: JSON with an HTML content type.
  response.Add("Content-Type", "text/html; charset=utf-8");
  response.body = PhpJson(value);
  return response;
}

HttpResponse TextResponse(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.Add("Content-Type", "text/plain; charset=utf-8");
  response.body = std::move(body);
  return response;
}

HttpResponse RedirectResponse(int status, std::string location) {
  HttpResponse response = HtmlResponse(status, "<html><body>Moved</body></html>\n");
  response.Add("Location", std::move(location));
  return response;
}

HttpResponse ErrorPage(int status) {
  std::string title = std::to_string(status) + " " + ReasonPhrase(status);
  return HtmlResponse(status, "<html><head><title>" + title + "</title></head><body><center><h1>" +
                                  title + "</h1></center><hr><center>qitong-devserver</center>" +
                                  "</body></html>\n");
}

// Neither argument is escaped here; callers escape names and other data before passing them in.
std::string HtmlPage(std::string_view title, std::string_view bodyHtml) {
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += title;
  page += "</title>\n</head>\n<body>\n";
  page += bodyHtml;
  page += "\n</body>\n</html>\n";
  return page;
}

namespace {

// Parses a single "bytes=first-[last]" or "bytes=-suffix" range. False when absent or not a
// single range (then the whole file is sent).
bool ParseRange(const std::string& value, uint64_t size, uint64_t& first, uint64_t& last,
                bool& unsatisfiable) {
  unsatisfiable = false;
  std::string text = Trim(value);
  if (!StartsWith(AsciiLower(text), "bytes=")) return false;
  text = Trim(text.substr(6));
  // Several ranges would need a multipart answer, which FileResponse does not build.
  if (text.find(',') != std::string::npos) return false;
  size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  std::string a = Trim(text.substr(0, dash)), b = Trim(text.substr(dash + 1));
  // At most 19 digits, because 9999999999999999999 still fits in 64 bits and a 20-digit number may
  // not, which would make std::stoull throw.
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (a.empty()) {
    if (!digits(b)) return false;
    uint64_t suffix = std::stoull(b);
    // There is no last byte to give. For an empty file, size - 1 below would also wrap around.
    if (suffix == 0 || size == 0) {
      unsatisfiable = true;
      return true;
    }
    // "bytes=-500" of a 2000-byte file gives 1500 to 1999; a suffix longer than the file starts at
    // 0.
    first = suffix >= size ? 0 : size - suffix;
    last = size - 1;
    return true;
  }
  if (!digits(a) || (!b.empty() && !digits(b))) return false;
  first = std::stoull(a);
  last = b.empty() ? (size == 0 ? 0 : size - 1) : std::stoull(b);
  if (!b.empty() && last < first) return false;
  // This also catches every start in an empty file, so "bytes=0-" of a file of size 0 is answered
  // with 416.
  if (first >= size) {
    unsatisfiable = true;
    return true;
  }
  // An end past the file is cut: "bytes=900-5000" of 1000 bytes becomes 900 to 999.
  if (last >= size) last = size - 1;
  return true;
}

}  // namespace

HttpResponse FileResponse(const RecordedRequest& request, const File& file, bool ignoreRange,
                          bool withDisposition, int64_t rangeStartShift) {
  HttpResponse response;
  uint64_t size = file.content ? file.content->size() : file.size;
  uint64_t first = 0, last = size == 0 ? 0 : size - 1;
  bool ranged = false;
  // The file's validator: its bytes are fixed by id and size (generated or stored once).
  const std::string etag = "\"" + file.id + "-" + std::to_string(size) + "\"";
  // A Range with an If-Range that names another version is answered with the whole file.
  const std::optional<std::string> ifRange = request.Header("If-Range");
  // The comparison is by exact text, so an If-Range holding a date also leads to the whole file.
  if (!ignoreRange && (!ifRange || *ifRange == etag)) {
    if (auto range = request.Header("Range")) {
      bool unsatisfiable = false;
      if (ParseRange(*range, size, first, last, unsatisfiable)) {
        if (unsatisfiable) {
          response.status = 416;
          response.Add("Content-Type", "text/html; charset=utf-8");
          response.Add("Content-Range", "bytes */" + std::to_string(size));
          response.body = "<html><body><h1>416 Range Not Satisfiable</h1></body></html>\n";
          return response;
        }
        ranged = true;
        // With a range of 100 to 199, a shift of -10 gives 90 to 199. The start is clamped to
        // last, so at least one byte remains, and Content-Range below reports the shifted start.
        if (rangeStartShift != 0) {
          const int64_t shifted = static_cast<int64_t>(first) + rangeStartShift;
          first = static_cast<uint64_t>(std::clamp<int64_t>(shifted, 0, static_cast<int64_t>(last)));
        }
      }
    }
  }
  response.status = ranged ? 206 : 200;
  response.Add("Content-Type", "application/octet-stream");
  response.Add("Accept-Ranges", "bytes");
  response.Add("ETag", etag);
  if (withDisposition) {
    std::string name = file.name;
    for (char& c : name) {
      // A quote would end the quoted file name and a line break would end the header line.
      if (c == '"' || c == '\r' || c == '\n') c = '_';
    }
    response.Add("Content-Disposition", "attachment; filename=\"" + name + "\"");
  }
  if (ranged) {
    response.Add("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                      "/" + std::to_string(size));
  }
  // An empty file has first and last both 0, for which the formula would give 1.
  uint64_t length = size == 0 ? 0 : last - first + 1;
  response.sourceLength = static_cast<int64_t>(length);
  std::shared_ptr<const std::string> stored = file.content;
  std::string id = file.id;
  // Holds copies of the shared pointer and the id, not `file`, because the source is called after
  // this function has returned. `offset` counts from the start of the answer: with first = 100,
  // offset 0 is byte 100 of the file. The end of a range is not checked here; sourceLength carries
  // it.
  response.source = [stored, id, first](uint64_t offset, size_t maxBytes, std::string& out) {
    uint64_t position = first + offset;
    if (stored) {
      // std::string::assign throws when the position lies beyond the end, so the end is tested
      // first.
      if (position >= stored->size()) return false;
      out.assign(*stored, static_cast<size_t>(position), maxBytes);
    } else {
      out = GeneratedContent(id, position, maxBytes);
    }
    return true;
  };
  return response;
}

}  // namespace qitong::devserver

// Fuzz target for the other readers of what the service sends: response header texts (cookies,
// header lines), the answers of "/doupload.php" and "/fileup.php" (unescaped and parsed, read into
// values or errors, share-link texts), the session and login pages, and the marker scan of the
// folder page.
//
// Input: option byte, then fields: header text \0 old cookie text \0 answer \0 page \0 left
// marker \0 right marker. Properties checked:
// - a merged cookie text holds no space inside an item and no item ending in "=deleted", and
//   holds each item once;
// - header lines rejoined by CR LF give the text back;
// - an answer reported as parsed has an object or array root;
// - every answer reader gives "no answer" for an empty answer, "not understood" for anything but
//   a JSON object, and otherwise a value or the service's refusal quoting the answer;
// - a link text without its password is the bare address, with it starts with the address;
// - a session check or login gives its greeting or a message, never neither;
// - every text CollectBetween returns stands between the two markers in the page.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/answer_reading.h"
#include "api/disk_answer.h"
#include "api/disk_types.h"
#include "api/folder_listing.h"
#include "core/json_object.h"
#include "fuzz/fuzz_input.h"
#include "net/cookies.h"
#include "net/headers.h"

namespace {

using qitong::fuzz::FieldInput;
namespace api = qitong::api;
namespace core = qitong::core;
namespace net = qitong::net;

// The items of a merged cookie text (joined by "; ").
std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  while (!text.empty()) {
    std::size_t end = text.find("; ");
    items.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return items;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

void CheckCookies(std::string_view headerText, std::string_view oldText) {
  std::string collected = net::CollectSetCookies(headerText);
  std::string old(oldText);
  const std::string merged = net::MergeCookies(old, collected);
  QITONG_FUZZ_CHECK(old == merged, merged);
  // Two-byte characters may hide a ";" or a space as their second byte; ASCII texts show the
  // item structure plainly.
  if (!IsAscii(merged)) return;
  std::set<std::string_view> seen;
  for (std::string_view item : Items(merged)) {
    QITONG_FUZZ_CHECK(item.find(' ') == std::string_view::npos, merged);
    QITONG_FUZZ_CHECK(!EndsWith(item, "=deleted"), merged);
    QITONG_FUZZ_CHECK(seen.insert(item).second, merged);
  }
}

void CheckHeaderLines(std::string_view headerText) {
  const std::vector<std::string> lines = net::SplitHeaderLines(headerText);
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += "\r\n";
    (void)net::HeaderName(line);
    (void)net::HeaderValue(line);
  }
  // Two-byte characters may hide a CR as their second byte: ASCII texts only.
  if (!IsAscii(headerText)) return;
  // A text that ends in CR LF, or is empty, comes back whole; otherwise the last CR LF is ours.
  if (!EndsWith(headerText, "\r\n") && !joined.empty()) joined.resize(joined.size() - 2);
  QITONG_FUZZ_CHECK(joined == headerText, headerText);
}

// The promise every answer reader keeps; `isObject` says whether the answer, in the form the
// reader reads it, is a JSON object.
template <typename T>
void CheckRead(const api::Result<T>& result, std::string_view answer, bool isObject) {
  if (answer.empty()) {
    QITONG_FUZZ_CHECK(!result && result.Error().Kind == api::ServiceErrorKind::kNoAnswer, answer);
  } else if (!isObject) {
    QITONG_FUZZ_CHECK(!result && result.Error().Kind == api::ServiceErrorKind::kNotUnderstood,
                      answer);
  } else if (!result) {
    QITONG_FUZZ_CHECK(result.Error().Refused() && !result.Error().Answer.empty(), answer);
  }
}

void CheckLinkText(const api::ShareLink& link, std::string_view answer) {
  const std::string fileText = link.FileText();
  const std::string folderText = link.FolderText();
  if (!link.PasswordOn) {
    QITONG_FUZZ_CHECK(fileText == link.Address && folderText == link.Address, answer);
  } else {
    QITONG_FUZZ_CHECK(fileText.compare(0, link.Address.size(), link.Address) == 0, answer);
    QITONG_FUZZ_CHECK(folderText.find(link.Address) != std::string::npos, answer);
  }
}

void CheckAnswer(std::string_view answer) {
  const api::DiskAnswer read = api::ParseUnescapedAnswer(answer);
  if (read.Parsed) {
    const int kind = read.Doc.TypeOf("");
    QITONG_FUZZ_CHECK(kind == core::kJsonTypeObject || kind == core::kJsonTypeArray, answer);
  }
  (void)api::AnswerStatus(read.Doc);
  (void)api::AnswerMessage(read.Doc);

  core::JsonObject raw;
  const bool rawObject = raw.Parse(answer) && raw.TypeOf("") == core::kJsonTypeObject;
  const bool unescapedObject = read.Parsed && read.Doc.TypeOf("") == core::kJsonTypeObject;
  const int status = answer.empty() ? 0 : 200;
  const api::Result<api::FileDetails> file = api::ReadFileDetails(answer, status);
  CheckRead(file, answer, rawObject);
  if (file) CheckLinkText(file->Link(), answer);
  const api::Result<api::FolderDetails> folder = api::ReadFolderDetails(answer, status);
  CheckRead(folder, answer, rawObject);
  if (folder) CheckLinkText(folder->Link(), answer);
  CheckRead(api::ReadMoveTargets(answer, status), answer, rawObject);
  CheckRead(api::ReadMoveAnswer(answer, status), answer, rawObject);
  CheckRead(api::ReadUploadAnswer(answer, status), answer, rawObject);
  CheckRead(api::ReadFileDescription(answer, status), answer, unescapedObject);
  CheckRead(api::ReadStatusAnswer(answer, status), answer, unescapedObject);
  CheckRead(api::ReadEditAnswer(answer, status), answer, unescapedObject);

  // The same text as the page of a session check and of a login.
  const api::Result<api::Session> check = api::ReadSessionCheck(answer, status, "c=1", "u");
  QITONG_FUZZ_CHECK(check ? !check->Greeting.empty() : !check.Error().Message.empty(), answer);
  const api::Result<api::Session> login = api::ReadLogin(answer, status, "demo", "c=1");
  QITONG_FUZZ_CHECK(login ? login->User == "demo" : !login.Error().Message.empty(), answer);
}

void CheckCollect(std::string_view page, std::string_view left, std::string_view right) {
  if (left.empty() || right.empty()) return;
  for (const std::string& between : api::CollectBetween(page, left, right)) {
    std::string whole(left);
    whole += between;
    whole += right;
    QITONG_FUZZ_CHECK(page.find(whole) != std::string_view::npos, page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  CheckCookies(input.Field(0), input.Field(1));
  CheckHeaderLines(input.Field(0));
  CheckAnswer(input.Field(2));
  CheckCollect(input.Field(3), input.Field(4), input.Field(5));
  return 0;
}

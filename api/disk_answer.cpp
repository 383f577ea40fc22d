// Unescape-then-parse of "/doupload.php" answers, with the fallback to the answer itself.
#include "api/disk_answer.h"

#include "core/text.h"

namespace qitong::api {

namespace {
// A bare number or text can be valid JSON too, but has no members to read, so it does not count as
// an answer.
bool IsContainer(const core::JsonObject& doc) {
  const int kind = doc.TypeOf({});
  return kind == core::kJsonTypeObject || kind == core::kJsonTypeArray;
}
}  // namespace

DiskAnswer ParseUnescapedAnswer(std::string_view answer) {
  DiskAnswer result;
  result.Text = core::UnescapeText(answer);
  // {"info":"a\"b"} unescapes to {"info":"a"b"}, which does not parse, and so goes on to the raw
  // form below.
  if (result.Doc.Parse(result.Text) && IsContainer(result.Doc)) {
    result.Parsed = true;
    return result;
  }
  core::JsonObject raw;
  if (raw.Parse(answer) && IsContainer(raw)) {
    result.Doc = raw;
    // Keeps the quoted text in step with the document that is returned.
    result.Text = raw.ToJson();
    result.Parsed = true;
  }
  return result;
}

core::JsonObject ParseAnswer(std::string_view answer) {
  core::JsonObject doc;
  // The outcome of the parse is not reported; callers have to look at the document itself.
  doc.Parse(answer);
  return doc;
}

std::string AnswerStatus(const core::JsonObject& doc) { return doc.GetText("zt"); }

std::string AnswerMessage(const core::JsonObject& doc) {
  const int kind = doc.TypeOf("info");
  if (kind != core::kJsonTypeString && kind != core::kJsonTypeNumber) return {};
  return doc.GetText("info");
}

}  // namespace qitong::api

// Reading the JSON answers of "/doupload.php": the unescape-then-parse of the folder and file
// windows, made safe for answers that no longer parse once unescaped.
#pragma once

#include <string>
#include <string_view>

#include "core/json_object.h"

namespace qitong::api {

// An answer ready for its caller.
struct DiskAnswer {
  // What a toast shows as "the whole answer": the unescaped answer when it parsed; otherwise the
  // parsed document written out again (readable, with the service's message in it); otherwise
  // the unescaped text as it came (an empty text stays empty).
  std::string Text;
  // The parsed answer; its root is null or nothing when neither form parsed.
  core::JsonObject Doc;
  // True when one of the two forms parsed as a JSON object or array.
  bool Parsed = false;
};

// UnescapeText(answer), then parsed. An answer whose strings hold an escaped double quote,
// backslash or line break stops being JSON once unescaped; the answer itself is then parsed
// instead (its backslash-u escapes are JSON escapes too), so the caller reads the service's
// own message rather than nothing. `answer` is code page 936 (after Utf8ToGbk).
// Pure apart from the returned document (which belongs to the calling thread).
DiskAnswer ParseUnescapedAnswer(std::string_view answer);

// The answer parsed as it is (the callers that read it without unescaping).
core::JsonObject ParseAnswer(std::string_view answer);

// The text at "zt" ("1" success, "0" failure; empty when missing).
std::string AnswerStatus(const core::JsonObject& doc);

// The text at "info" when it is a text or a number; empty otherwise.
std::string AnswerMessage(const core::JsonObject& doc);

}  // namespace qitong::api

// Fuzz target for JsonObject: Parse of service answers, reading by path, writing back as JSON.
//
// Input: JSON text \0 path \0 value \0 options (first byte; bit 0: the value is JSON, bit 1:
// also Push and RemoveElement). Properties checked:
// - what Parse accepts, ToJson writes as JSON that parses again to the same text;
// - for ASCII text, Parse accepts exactly what a strict JSON reader (nlohmann/json) accepts
//   (lone surrogate escapes, numbers beyond the double range and nesting near the depth limit
//   aside, where the two differ on purpose);
// - the readers of one path agree with each other (TypeOf, Has, Count, GetText, GetObject);
// - a value that SetMember reports stored reads back at its path.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/js_literal.h"
#include "core/json_object.h"
#include "fuzz/fuzz_input.h"

namespace {

using qitong::core::JsonObject;
using qitong::fuzz::FieldInput;
namespace core = qitong::core;

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Inputs on which a strict reader and the script-engine-compatible reader may rightly differ:
// "\uD800"-style escapes (JavaScript keeps lone surrogates, a UTF-8 reader refuses them) and
// nesting that could pass the depth limit.
bool ComparableWithStrictReader(std::string_view text) {
  int opening = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' || text[i] == '{') ++opening;
    if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'u' &&
        (text[i + 2] == 'd' || text[i + 2] == 'D')) {
      return false;
    }
  }
  return opening <= 500;
}

void CheckRoundTrip(const JsonObject& doc, bool parsed, std::string_view input) {
  const std::string out = doc.ToJson();
  if (!parsed) {
    QITONG_FUZZ_CHECK(out.empty() || out == "null", input);
    return;
  }
  JsonObject again;
  // A root that is an infinity (a number beyond the double range) is written as null, which is
  // no document.
  QITONG_FUZZ_CHECK(again.Parse(out) || out == "null", out);
  QITONG_FUZZ_CHECK(again.ToJson() == out, out);
}

void CheckStrictAgreement(bool parsed, std::string_view text) {
  if (!IsAscii(text) || !ComparableWithStrictReader(text)) return;
  bool strictOk = false;
  try {
    // Valid, but null is no document for Parse.
    if (nlohmann::json::parse(text).is_null()) return;
    strictOk = true;
  } catch (const nlohmann::json::out_of_range&) {
    return;  // a number beyond the double range: JavaScript reads it as an infinity
  } catch (const nlohmann::json::exception&) {
    strictOk = false;
  }
  QITONG_FUZZ_CHECK(parsed == strictOk, text);
}

void CheckReaders(const JsonObject& doc, std::string_view path) {
  const int type = doc.TypeOf(path);
  const int count = doc.Count(path);
  const std::string text = doc.GetText(path);
  const std::string json = doc.GetMemberJson(path);
  // The empty path names the root for TypeOf but is a failing path for Has.
  if (!path.empty()) QITONG_FUZZ_CHECK(doc.Has(path) == (type > core::kJsonTypeNothing), path);
  if (type == core::kJsonTypeFailing) {
    QITONG_FUZZ_CHECK(count == -1 && text.empty() && json.empty(), path);
    QITONG_FUZZ_CHECK(doc.GetNumber(path) == 0, path);
  }
  if (type == core::kJsonTypeObject || type == core::kJsonTypeArray) {
    std::vector<std::string> names;
    QITONG_FUZZ_CHECK(doc.Keys(path, names) == count, path);
    QITONG_FUZZ_CHECK(static_cast<int>(names.size()) == count, path);
    QITONG_FUZZ_CHECK(text == json, path);
  } else if (type > core::kJsonTypeNothing) {
    QITONG_FUZZ_CHECK(count == 0, path);
  }
  if (!path.empty()) {
    QITONG_FUZZ_CHECK(doc.GetObject(path).ToJson() == json, path);
  }
  (void)doc.GetText(path, true);
  (void)doc.GetElementText(0, path);
  (void)doc.GetElementObject(-1, path).ToJson();
}

// True when `path` holds an index that would grow an array by thousands of gap elements, yet
// within the growth limit: legal, but writing and re-reading such arrays would take most of the
// fuzzing time. Larger indexes are refused at once and stay in.
bool GrowsArraysSlowly(std::string_view path) {
  std::size_t digits = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] >= '0' && path[i] <= '9') {
      ++digits;
      continue;
    }
    if (digits >= 5 && digits <= 7) return true;
    digits = 0;
  }
  return false;
}

void CheckWriters(JsonObject& doc, std::string_view path, std::string_view value, bool asJson,
                  bool more) {
  if (GrowsArraysSlowly(path)) return;
  if (doc.SetMember(path, value, asJson)) {
    if (asJson) {
      JsonObject alone;
      alone.Parse(value.empty() ? std::string_view("{}") : value);
      QITONG_FUZZ_CHECK(doc.GetMemberJson(path) == alone.ToJson(), path);
    } else {
      bool ok = false;
      const std::string expected = core::DecodeJsStringLiteralText(value, ok);
      QITONG_FUZZ_CHECK(ok, value);
      QITONG_FUZZ_CHECK(doc.TypeOf(path) == core::kJsonTypeString, path);
      QITONG_FUZZ_CHECK(doc.GetText(path) == expected, value);
    }
    CheckRoundTrip(doc, doc.TypeOf("") > core::kJsonTypeNothing, path);
  }
  if (more) {
    doc.Push(value, path, asJson);
    doc.RemoveElement(path);
    doc.SetNumber(path, static_cast<double>(value.size()) / 3);
    CheckReaders(doc, path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size, /*optionByte=*/false);
  const std::string_view text = input.Field(0);
  const std::string_view path = input.Field(1);
  const std::string_view value = input.Field(2);
  const std::string_view options = input.Field(3);
  const unsigned bits = options.empty() ? 0 : static_cast<unsigned char>(options.front());

  JsonObject doc;
  const bool parsed = doc.Parse(text);
  CheckRoundTrip(doc, parsed, text);
  CheckStrictAgreement(parsed, text);
  if (input.FieldCount() > 1) {
    CheckReaders(doc, path);
    CheckWriters(doc, path, value, (bits & 1) != 0, (bits & 2) != 0);
  }
  return 0;
}

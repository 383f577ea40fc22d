// Compact JSON text of a tree, written exactly as json2.js's JSON.stringify writes it.
#include "core/json_writer.h"

#include <cmath>

#include "core/json_number.h"

namespace qitong::core {

namespace {

// json2.js's "escapable" set, less the characters with a short escape.
bool NeedsUnicodeEscape(char16_t unit) {
  // The double quote and backslash fall in this range too; AppendJsonQuoted deals with them before
  // asking.
  if (unit >= 0x20 && unit < 0x7F) return false;  // the common case first
  // The last range needs no upper bound, as a char16_t ends at 0xFFFF. Surrogates are in none of
  // the ranges and so are written unchanged.
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x00AD ||
         (unit >= 0x0600 && unit <= 0x0604) || unit == 0x070F || unit == 0x17B4 || unit == 0x17B5 ||
         (unit >= 0x200C && unit <= 0x200F) || (unit >= 0x2028 && unit <= 0x202F) ||
         (unit >= 0x2060 && unit <= 0x206F) || unit == 0xFEFF || unit >= 0xFFF0;
}

void AppendAscii(std::string_view ascii, std::u16string& out) {
  for (char c : ascii) out.push_back(static_cast<char16_t>(c));
}

// Appends to one shared buffer while recursing, so nested containers build no strings of their
// own.
void AppendValue(const JsonValue& value, std::u16string& out) {
  switch (value.Kind()) {
    case JsonKind::Nothing:
      break;  // callers decide: members are skipped, elements become null
    case JsonKind::Null:
      AppendAscii("null", out);
      break;
    case JsonKind::Boolean:
      AppendAscii(value.Boolean() ? "true" : "false", out);
      break;
    case JsonKind::Number:
      // JSON has no text for infinities or NaN. An infinity can come from parsing a number that is
      // too large.
      AppendAscii(std::isfinite(value.Number()) ? JsNumberText(value.Number()) : "null", out);
      break;
    case JsonKind::String:
      AppendJsonQuoted(value.Text(), out);
      break;
    case JsonKind::Array: {
      out.push_back(u'[');
      bool first = true;
      for (const JsonValue& element : *value.Elements()) {
        if (!first) out.push_back(u',');
        first = false;
        // A gap has to be written, or the elements after it would move to lower positions when the
        // text is read back.
        if (element.IsNothing()) {
          AppendAscii("null", out);
        } else {
          AppendValue(element, out);
        }
      }
      out.push_back(u']');
      break;
    }
    case JsonKind::Object: {
      out.push_back(u'{');
      bool first = true;
      const JsonMembers& members = *value.Members();
      for (std::size_t i = 0; i < members.Size(); ++i) {
        const JsonMember& member = members.At(i);
        // Skipped before the comma is considered, so `first` is cleared by a written member only.
        // If the first member holds Nothing, the output still starts without a stray comma.
        if (member.value.IsNothing()) continue;
        if (!first) out.push_back(u',');
        first = false;
        AppendJsonQuoted(member.name, out);
        out.push_back(u':');
        AppendValue(member.value, out);
      }
      out.push_back(u'}');
      break;
    }
  }
}

}  // namespace

void AppendJsonQuoted(std::u16string_view text, std::u16string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back(u'"');
  // Units that need no escape are not copied one by one: runStart marks where the pending stretch
  // begins, and it is appended in one piece when an escape or the end is met.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    const char* shortEscape = nullptr;
    switch (unit) {
      case u'"':
        shortEscape = "\\\"";
        break;
      case u'\\':
        shortEscape = "\\\\";
        break;
      case u'\b':
        shortEscape = "\\b";
        break;
      case u'\t':
        shortEscape = "\\t";
        break;
      case u'\n':
        shortEscape = "\\n";
        break;
      case u'\f':
        shortEscape = "\\f";
        break;
      case u'\r':
        shortEscape = "\\r";
        break;
      default:
        // This continues the for loop, not the switch, and so passes over the flush below.
        if (!NeedsUnicodeEscape(unit)) continue;  // stays in the current run
        break;
    }
    // For a"b the quote at position 1 flushes a, sets runStart to 2 and writes the escape; b
    // follows after the loop.
    out.append(text.substr(runStart, i - runStart));
    runStart = i + 1;
    if (shortEscape != nullptr) {
      AppendAscii(shortEscape, out);
    } else {
      AppendAscii("\\u", out);
      // Takes four bits at a time from the top, so leading zeros are kept: U+2028 gives 2028 and
      // U+0001 gives 0001.
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    }
  }
  // When the text ends in an escaped unit, runStart equals the size and substr gives an empty
  // tail.
  out.append(text.substr(runStart));
  out.push_back(u'"');
}

std::u16string StringifyJson(const JsonValue& value) {
  std::u16string out;
  AppendValue(value, out);
  return out;
}

}  // namespace qitong::core

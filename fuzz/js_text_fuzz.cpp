// Fuzz target for the JavaScript-compatible text preparation: UnescapeText on service answers,
// EscapeText, DecodeUnicodeBytes and the literal/escape primitives below them.
//
// Input: option byte (bit 0: decode brackets, bit 1: decode punctuation, bit 2: prefix "\u"
// instead of "%u", bit 3: use field 1 as the prefix), then fields text \0 prefix.
// Properties checked:
// - JsUnescape(JsEscape(units)) gives the units back, for any UTF-16 text;
// - EscapeText writes only ASCII, and without its decoding options only escape()'s alphabet;
// - UnescapeText(EscapeText(text)) gives the text back for every text the round trip can carry:
//   code-936 text that converts both ways, without backslash, line break, zero byte, "’" (the
//   apostrophe's stand-in), "{$}" (the line-break stand-in) or an apostrophe right after a euro
//   sign;
// - no result holds a zero byte.
#include <cstdint>
#include <string>

#include "core/js_literal.h"
#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"

namespace {

using qitong::fuzz::FieldInput;
namespace core = qitong::core;
namespace platform = qitong::platform;

bool InEscapeAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("@*_+-./%").find(c) != std::string_view::npos;
}

// True when the round trip through escape() and the unescaping can carry `text` unchanged.
bool Carriable(std::string_view text) {
  if (text.empty()) return false;
  if (text.find_first_of(std::string_view("\\\r\n\0", 4)) != std::string_view::npos) return false;
  if (platform::Utf16ToCp936(platform::Cp936ToUtf16(text)) != text) return false;
  if (core::FindText(text, "\xA1\xAF") != 0 || core::FindText(text, "{$}") != 0) return false;
  // In the text model every byte from 0x80 up takes the next byte with it, but code page 936
  // has 0x80 (the euro sign) as a character of its own: an apostrophe right after it is taken
  // for its second byte, escapes no replacement and ends the literal.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      if (text[i + 1] == '\'') return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const std::string_view text = input.Field(0);
  const bool brackets = input.Bit(0);
  const bool punctuation = input.Bit(1);
  const std::string_view prefix = input.Bit(3) ? input.Field(1) : input.Bit(2) ? "\\u" : "%u";

  const std::u16string units = platform::Cp936ToUtf16(text);
  QITONG_FUZZ_CHECK(core::JsUnescape(core::JsEscape(units)) == units, text);
  bool ok = false;
  (void)core::DecodeJsStringLiteral(units, ok);

  const std::string unescaped = core::UnescapeText(text);
  QITONG_FUZZ_CHECK(unescaped.find('\0') == std::string::npos, text);
  const std::string decoded = core::DecodeUnicodeBytes(text);
  QITONG_FUZZ_CHECK(decoded.find('\0') == std::string::npos, text);

  const std::string escaped = core::EscapeText(text, brackets, punctuation, prefix);
  if (!input.Bit(3)) {
    for (char c : escaped) {
      QITONG_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, text);
      if (!brackets && !punctuation && prefix == "%u") QITONG_FUZZ_CHECK(InEscapeAlphabet(c), text);
    }
    if (Carriable(text)) {
      QITONG_FUZZ_CHECK(!escaped.empty(), text);
      QITONG_FUZZ_CHECK(core::UnescapeText(escaped) == text, text);
    }
  }
  return 0;
}

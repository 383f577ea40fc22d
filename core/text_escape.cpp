// EscapeText, UnescapeText and DecodeUnicodeBytes: the JavaScript-compatible text preparation.
#include "core/js_literal.h"
#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::core {
namespace {

// The code-936 right single quotation mark that stands in for an apostrophe while a text sits
// inside a single-quoted literal.
constexpr std::string_view kRightQuote = "\xA1\xAF";

std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// Keeps the low byte of each unit, so it fits only ASCII input such as the output of JsEscape.
std::string Ascii(std::u16string_view ascii) {
  std::string out;
  out.reserve(ascii.size());
  for (char16_t c : ascii) out += static_cast<char>(c);
  return out;
}

std::string ToText(std::u16string_view utf16) {
  return std::string(UpToZero(platform::Utf16ToCp936(utf16)));
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string EscapeText(std::string_view text, bool decodeBrackets, bool decodePunctuation,
                       std::string_view unicodePrefix) {
  // A plain apostrophe would end the single-quoted literal that the text is read as.
  const std::string quoted = ReplaceText(UpToZero(text), "'", kRightQuote);
  bool ok = false;
  const std::u16string value = DecodeJsStringLiteral(platform::Cp936ToUtf16(quoted), ok);
  if (!ok) return {};  // the statement failed; the replacements below leave empty text empty
  std::string out = Ascii(JsEscape(value));
  // These replacements work on escaped output, where a "%" of the text itself is already "%25": a
  // typed "%7B" is now "%257B", which holds no "%7B" and stays as it is.
  if (decodeBrackets) {
    out = ReplaceText(out, "%7B", "{");
    out = ReplaceText(out, "%7D", "}");
    out = ReplaceText(out, "%5B", "[");
    out = ReplaceText(out, "%5D", "]");
    out = ReplaceText(out, "%28", "(");
    out = ReplaceText(out, "%29", ")");
  }
  if (decodePunctuation) {
    out = ReplaceText(out, "%3A", ":");
    out = ReplaceText(out, "%2C", ",");
    out = ReplaceText(out, "%22", "\"");
  }
  if (unicodePrefix != "%u" && !TrimSpaces(unicodePrefix).empty()) {
    out = ReplaceText(out, "%u", unicodePrefix);
  }
  return out;
}

std::string UnescapeText(std::string_view text) {
  // A raw line break would make the literal fail, so CR LF pairs are hidden until the last line of
  // this function restores them.
  std::string prepared = ReplaceText(UpToZero(text), "\r\n", "{$}");
  // Must follow the pair replacement: only a CR without its LF can still be in front here.
  if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
  if (FindText(prepared, "\\u") != 0) prepared = ReplaceText(prepared, "\\u", "%u");
  prepared = ReplaceText(prepared, "'", kRightQuote);

  bool ok = false;
  const std::u16string value = DecodeJsStringLiteral(platform::Cp936ToUtf16(prepared), ok);
  std::string result = ok ? ToText(JsUnescape(value)) : std::string();
  // Empty input also comes this way and stays empty.
  if (result.empty()) result = DecodeUnicodeBytes(prepared);

  // A right quotation mark that the answer itself contained also comes out as an apostrophe.
  result = ReplaceText(result, kRightQuote, "'");
  return ReplaceText(result, "{$}", "\r\n");
}

std::string DecodeUnicodeBytes(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
  }
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The low byte comes first: 2D 4E gives U+4E2D. The bound i + 1 keeps an odd last byte from
  // being read as half a unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return ToText(units);
}

}  // namespace qitong::core

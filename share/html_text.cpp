// Text content of an HTML page as plain text: character references decoded.
#include "share/html_text.h"

#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::share {

namespace {

// A reference is short; a longer run up to ";" is no reference.
constexpr size_t kMaxReferenceLength = 10;

// The text a reference body (between "&" and ";") stands for; false when it is none.
bool DecodeReference(std::string_view body, std::string& text) {
  static const std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
  for (const auto& [name, c] : kNamed) {
    if (body == name) {
      text = std::string(1, c);
      return true;
    }
  }
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  unsigned long code = 0;
  for (char c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
    if (code > 0x10FFFF) return false;
  }
  // NUL, surrogates and control characters are no text of a name.
  if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF)) return false;
  std::string utf8;
  platform::AppendUtf8(utf8, static_cast<char32_t>(code));
  text = core::Utf8ToGbk(utf8);
  return true;
}

}  // namespace

std::string DecodeHtmlText(std::string_view html) {
  // "&" and ";" never occur as the second byte of a two-byte character, so a byte scan is safe.
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '&') {
      const size_t end = html.find(';', i + 1);
      std::string text;
      if (end != std::string_view::npos && end - i - 1 <= kMaxReferenceLength &&
          DecodeReference(html.substr(i + 1, end - i - 1), text)) {
        out += text;
        i = end + 1;
        continue;
      }
    }
    out += html[i++];
  }
  return out;
}

}  // namespace qitong::share

// Native JScript string-literal decoding and escape()/unescape(): nothing is ever evaluated.
#include "core/js_literal.h"

#include "platform/codepage.h"

namespace qitong::core {
namespace {

bool IsLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Value of `count` hexadecimal digits at `at`, or -1 when there are not that many.
long HexRun(std::u16string_view s, std::size_t at, int count) {
  // Checked before any digit is read, so callers may pass a position at or past the end of the
  // text.
  if (at + static_cast<std::size_t>(count) > s.size()) return -1;
  long value = 0;
  for (int k = 0; k < count; ++k) {
    int digit = HexValue(s[at + static_cast<std::size_t>(k)]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsOctal(char16_t c) { return c >= u'0' && c <= u'7'; }

}  // namespace

std::u16string DecodeJsStringLiteral(std::u16string_view body, bool& ok) {
  // Stays false through every early return; only a body decoded to its end sets it to true.
  ok = false;
  std::u16string out;
  out.reserve(body.size());
  std::size_t i = 0;
  const std::size_t n = body.size();
  while (i < n) {
    const char16_t c = body[i];
    if (c == u'\'' || IsLineTerminator(c)) return {};  // the literal would end or break here
    if (c != u'\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= n) return {};  // the backslash would escape the closing quote
    const char16_t e = body[i + 1];
    // Steps over the backslash and the character after it, so in the cases below body[i] is the
    // first unit not yet consumed.
    i += 2;
    switch (e) {
      case u'b':
        out += u'\b';
        break;
      case u't':
        out += u'\t';
        break;
      case u'n':
        out += u'\n';
        break;
      case u'f':
        out += u'\f';
        break;
      case u'r':
        out += u'\r';
        break;
      case u'v':
        out += u'v';
        break;  // JScript reads "\v" as "v" (ES5 engines: U+000B)
      case u'x': {
        long value = HexRun(body, i, 2);
        // Without two digits, i stays put and the following characters are read as ordinary text:
        // "\x4g" gives "x4g".
        if (value < 0) {
          out += u'x';
        } else {
          out += static_cast<char16_t>(value);
          i += 2;
        }
        break;
      }
      case u'u': {
        // Each escape yields one UTF-16 unit, so a character above U+FFFF takes two escapes in a
        // row, one per surrogate.
        long value = HexRun(body, i, 4);
        if (value < 0) {
          out += u'u';
        } else {
          out += static_cast<char16_t>(value);
          i += 4;
        }
        break;
      }
      case u'\r':
        if (i < n && body[i] == u'\n') ++i;  // CR LF is one line terminator
        break;                               // line continuation: contributes nothing
      case u'\n':
      case 0x2028:
      case 0x2029:
        break;
      default:
        if (IsOctal(e)) {
          // Legacy octal escape: up to three digits when the first is 0-3, else up to two.
          int value = e - u'0';
          // The limit keeps the value at 255 or below. "\101" gives 1*64 + 0*8 + 1 = 65, "A";
          // "\400" stops after "40", giving 32 (a space), and the last "0" follows as plain text.
          const int maxDigits = e <= u'3' ? 3 : 2;
          for (int digits = 1; digits < maxDigits && i < n && IsOctal(body[i]); ++digits, ++i) {
            value = value * 8 + (body[i] - u'0');
          }
          out += static_cast<char16_t>(value);
        } else {
          out += e;  // \' \" \\ and every other character stand for themselves
        }
        break;
    }
  }
  ok = true;
  return out;
}

std::string DecodeJsStringLiteralText(std::string_view body, bool& ok) {
  // The input ends at its first zero byte; without one, find gives npos and the whole body is
  // kept.
  body = body.substr(0, body.find('\0'));
  // Decoding runs on UTF-16 because the second byte of a code-936 character can be 0x5C, which a
  // bytewise scan would take for a backslash.
  std::u16string decoded = DecodeJsStringLiteral(platform::Cp936ToUtf16(body), ok);
  if (!ok) return {};
  std::string text = platform::Utf16ToCp936(decoded);
  // An escape such as \0 or \x00 can produce a zero that the input did not hold, so the result is
  // cut again.
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

std::u16string JsEscape(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  // A guess for the usual case; a "%uXXXX" unit takes six places, and the string then grows by
  // itself.
  out.reserve(text.size() * 3);
  for (char16_t c : text) {
    const bool keep = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      (c >= u'0' && c <= u'9') || c == u'@' || c == u'*' || c == u'_' ||
                      c == u'+' || c == u'-' || c == u'.' || c == u'/';
    if (keep) {
      out += c;
    } else if (c < 0x100) {
      // Two digits suffice below 0x100: a space becomes "%20", while U+4E2D takes the longer form
      // "%u4E2D".
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += u"%u";
      out += kHex[c >> 12];
      out += kHex[(c >> 8) & 0xF];
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::u16string JsUnescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'%') {
      // The "%u" form is tried first. If its four digits are missing, the "%XX" attempt below
      // fails too, since "u" is no hexadecimal digit, and the "%" is copied as it is.
      if (i + 1 < text.size() && text[i + 1] == u'u') {
        long value = HexRun(text, i + 2, 4);
        if (value >= 0) {
          out += static_cast<char16_t>(value);
          i += 6;
          continue;
        }
      }
      long value = HexRun(text, i + 1, 2);
      if (value >= 0) {
        out += static_cast<char16_t>(value);
        // Continues behind the escape, so decoded output is never decoded again: "%2541" gives
        // "%41", not "A".
        i += 3;
        continue;
      }
    }
    // Copies just this one unit, so an escape right after a stray "%" is still found: "%%41" gives
    // "%A".
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace qitong::core

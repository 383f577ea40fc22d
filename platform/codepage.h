// Conversions between the inner code page, UTF-8 and UTF-16, built on glibc iconv tables. The
// inner code page is code page 936 (GBK) extended by GB18030's four-byte forms: every 936 byte
// sequence keeps its meaning (the single byte 0x80 is the euro sign, as Windows writes it), and
// every character 936 lacks has a four-byte form [81-FE][30-39][81-FE][30-39], so no text is lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qitong::platform {

// Every routine here is thread-safe (the tables are built once, on first use) and total:
// it never fails, never throws, and replaces what it cannot convert by a marker instead of
// stopping. Zero bytes / zero units are converted like any other character (callers that hold
// text cut at the first zero themselves).

// UTF-8 bytes to UTF-16. Each invalid sequence becomes one U+FFFD, following the Unicode
// "maximal subpart" rule (an overlong form, a surrogate, a code point above U+10FFFF or a
// truncated sequence each give one U+FFFD per maximal subpart, then decoding resumes).
std::u16string Utf8ToUtf16(std::string_view utf8Bytes);

// True when `bytes` is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes);

// Appends the UTF-8 form of `codePoint` (below 0x110000) to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD (EF BF BD).
std::string Utf16ToUtf8(std::u16string_view utf16);

// Inner text to UTF-16. Single bytes 0x00-0x7F and 0x80 (euro sign) stand alone; a byte
// 0x81-0xFE followed by a digit 0x30-0x39, a byte 0x81-0xFE and a digit is a four-byte form;
// any other byte 0x81-0xFE leads a two-byte character. An unmapped pair or four-byte form, a
// lone 0xFF, or a lead byte at the end of the text becomes "?". A lead byte followed by a byte
// below 0x40 that starts no four-byte form becomes "?" and that following byte is converted on
// its own (so ASCII after a broken lead byte survives).
std::u16string Cp936ToUtf16(std::string_view cp936Bytes);

// UTF-16 to inner text: the code-936 form of each character when it has one, else its GB18030
// form (a few private-use code points that glibc's GB18030 leaves out take four-byte forms behind
// the standard's BMP range). Only an unpaired surrogate becomes "?".
std::string Utf16ToCp936(std::u16string_view utf16);

// UTF-8 to inner text and back, with the rules above and without an UTF-16 copy in between.
// Utf8ToCp936 gives one "?" per maximal ill-formed subpart of invalid UTF-8 (a valid U+FFFD in
// the input keeps its four-byte form). For well-formed UTF-8, Cp936ToUtf8(Utf8ToCp936(s)) == s.
std::string Utf8ToCp936(std::string_view utf8Bytes);
std::string Cp936ToUtf8(std::string_view cp936Bytes);

// A file name as the file system gives it (bytes, UTF-8 on Linux) to inner text and back, so
// that every name survives: FromFileName gives valid UTF-8 as Utf8ToCp936 does, and each byte
// of what is no UTF-8 a four-byte form of its own (from an unused range, which every other
// conversion reads as "?", so it shows as "?" and reaches the service as "?").
// ToFileName(FromFileName(b)) == b for any bytes b without zero bytes.
std::string FromFileName(std::string_view nameBytes);
std::string ToFileName(std::string_view text);

// True when `byte` starts a two-byte character in the text model of the system: every byte from
// 0x80 up leads, and the next byte is its trail byte. Code that only keeps characters whole
// (lower-casing ASCII, escaping separators) may step over pairs: a four-byte form is two such
// pairs and stays whole.
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

// Byte length of the character of `text` that starts at byte `i` (below text.size()): 4 for a
// four-byte form [81-FE][30-39][81-FE][30-39], 2 for a lead byte with a byte after it, else 1.
// Searches step by it, so that no match starts at the third byte of a four-byte form (as a
// marker that is itself a four-byte form could, when the next character's bytes follow).
inline std::size_t CharacterLength(std::string_view text, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (!IsLeadByte(at(i)) || i + 1 >= text.size()) return 1;
  if (i + 3 < text.size() && at(i) != 0x80 && at(i) != 0xFF && at(i + 1) >= 0x30 &&
      at(i + 1) <= 0x39 && at(i + 2) >= 0x81 && at(i + 2) <= 0xFE && at(i + 3) >= 0x30 &&
      at(i + 3) <= 0x39) {
    return 4;
  }
  return 2;
}

}  // namespace qitong::platform

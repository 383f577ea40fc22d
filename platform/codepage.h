// Conversions between code page 936 (GBK), UTF-8 and UTF-16, built on glibc iconv tables.
#pragma once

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

// Code page 936 bytes to UTF-16. Single bytes 0x00-0x7F and 0x80 (euro sign) stand alone; any
// other byte 0x81-0xFE leads a two-byte character. An unmapped pair, a lone 0xFF, or a lead byte
// at the end of the text becomes "?". A lead byte followed by a byte below 0x40 becomes "?" and
// that following byte is converted on its own (so ASCII after a broken lead byte survives).
std::u16string Cp936ToUtf16(std::string_view cp936Bytes);

// UTF-16 to code page 936. Every code point without a code-936 form (U+FEFF byte-order mark,
// U+FFFD, characters outside the BMP, unpaired surrogates, ...) becomes one "?".
std::string Utf16ToCp936(std::u16string_view utf16);

// Convenience compositions of the routines above.
std::string Utf8ToCp936(std::string_view utf8Bytes);
std::string Cp936ToUtf8(std::string_view cp936Bytes);

// True when `byte` starts a two-byte character in the text model of the system: every byte from
// 0x80 up leads, and the next byte is its trail byte. Text searches step over trail bytes.
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

}  // namespace qitong::platform

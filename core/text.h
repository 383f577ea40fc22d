// Text and encoding helpers on code-page-936 text: marker search, conversions, URL and Base64
// encoding, MD5, and the JavaScript-compatible escape/unescape.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// Text model. Text is code page 936 bytes without zero bytes, extended by GB18030's four-byte
// forms [81-FE][30-39][81-FE][30-39] for the characters 936 lacks. For the searches, a character
// is one byte below 0x80, or a lead byte 0x80-0xFF followed by one more byte; a four-byte form
// is two such units, and no marker starts at its third byte because a marker that does would
// also have to start at a character boundary counted from the start of the text. Positions are 1-based byte
// positions. A search starts matches only at character boundaries counted from the start of the
// text: when a lead byte does not start a match, its trail byte is stepped over too.
// Case-insensitive searches fold ASCII letters of one-byte characters only.
// Every routine here is a pure function, thread-safe, and never throws; failures give empty text.

// Position (1-based) of the first `marker` starting at a character boundary at or after `start`
// (below 1 means 1); 0 when absent. An empty marker is found at position 1 whenever the searched
// part of the text (from `start` on) is not empty, and never in empty text.
int FindText(std::string_view text, std::string_view marker, int start = 1,
             bool caseInsensitive = false);

// Every occurrence of `from` (found as FindText finds it, case-sensitively, left to right, never
// overlapping) replaced by `to`. An empty `from` leaves the text unchanged.
std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to);

// Text between the first `left` found from `start` and the next `right` after it; empty text
// when either is missing. "#引号" (code page 936) in a marker stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool caseInsensitive = false);

// Text from position 1 up to, not including, the first `marker` found from `start`; empty text
// when absent.
std::string TextBefore(std::string_view text, std::string_view marker, int start = 1,
                       bool caseInsensitive = false);

// Value of `end` that means "the whole text" for TextAfterLast.
inline constexpr int kWholeText = -1;

// Text after the last occurrence of `marker` that ends at or before byte `end` - 1 (kWholeText
// or any value above the length: anywhere); empty text when absent.
std::string TextAfterLast(std::string_view text, std::string_view marker, int end = kWholeText,
                          bool caseInsensitive = false);

// Extension of the last path component, dot included ("a.tar.gz" gives ".gz"); empty text when
// that component has no dot or a space follows the last dot. "/" and "\\" both separate.
std::string FileExtension(std::string_view name);

// UTF-8 bytes to text: each character keeps its code-936 form, and one that 936 lacks (an
// emoji, Hangul, a byte-order mark...) gets its GB18030 four-byte form; each invalid UTF-8
// sequence (maximal ill-formed subpart) becomes "?". The text ends at the first zero byte.
// For well-formed UTF-8 without zero bytes, GbkToUtf8(Utf8ToGbk(s)) == s.
std::string Utf8ToGbk(std::string_view bytes);

// Text to UTF-8 bytes (ends at the first zero byte of the text). Four-byte forms give their
// characters; bytes that form no character give "?".
std::string GbkToUtf8(std::string_view text);

// Percent-encoding: bytes of GbkToUtf8(text) when `asUtf8`, else the text's own bytes; each byte
// kept when `keepUnreserved` and it is "-", ".", a digit or an ASCII letter, else "%" and two
// upper-case hexadecimal digits. A space gives "%20", never "+".
std::string UrlEncode(std::string_view text, bool keepUnreserved, bool asUtf8);

// Each byte as two lower-case hexadecimal digits.
std::string LowerHex(std::string_view bytes);

// MD5 digest of the bytes as 32 lower-case hexadecimal digits; empty text on failure.
std::string Md5Hex(std::string_view bytes);

// Standard Base64 (RFC 4648) with "=" padding, no line breaks. Empty bytes give empty text.
std::string Base64Encode(std::string_view bytes);

// Lenient Base64 decoding: spaces and CR LF pairs are ignored; groups of 4; each group decodes
// until a character outside the alphabet (such as "="), positions past the end read as 0; the
// last group's stop position trims the result. With `stripTrailingZeros` all zero bytes at the
// end are removed. Well-formed Base64 decodes as the standard says.
std::string Base64Decode(std::string_view text, bool stripTrailingZeros = false);

// Text prepared for a JavaScript single-quoted string: "'" becomes "’" (A1 AF), the text is read
// as the body of a JScript single-quoted string literal (core/js_literal.h), then JavaScript
// escape() is applied. Then, when `decodeBrackets`, "%7B" "%7D" "%5B" "%5D" "%28" "%29" go back
// to "{" "}" "[" "]" "(" ")"; when `decodePunctuation`, "%3A" "%2C" "%22" to ":" "," "\""; when
// `unicodePrefix` is neither "%u" nor blank, every "%u" becomes `unicodePrefix`. A literal that
// fails (a line break, a trailing backslash) gives empty text. Nothing is ever evaluated.
std::string EscapeText(std::string_view text, bool decodeBrackets, bool decodePunctuation,
                       std::string_view unicodePrefix);

// A service answer with backslash-u escapes turned into plain text: "\r\n" is protected as
// "{$}", a leading CR dropped, "\\u" becomes "%u", "'" becomes "’", the text is read as a JScript
// single-quoted literal body and JavaScript unescape() is applied; the result goes back to code
// page 936 ("?" for characters without a code-936 form), then "’" becomes "'" and "{$}" becomes
// "\r\n". When the literal fails or gives empty text, DecodeUnicodeBytes of the prepared text is
// used instead (not readable text; callers then fail to parse it).
std::string UnescapeText(std::string_view text);

// The bytes read as UTF-16 little-endian text (a leading byte-order mark FF FE dropped, an odd
// last byte ignored), converted to code page 936 ("?" for characters without a code-936 form);
// the text ends at the first zero character.
std::string DecodeUnicodeBytes(std::string_view bytes);

namespace literals {
// "配置"_gbk: a UTF-8 source literal as code-936 text (converted at run time with Utf8ToGbk).
std::string operator""_gbk(const char* utf8, std::size_t length);
}  // namespace literals

}  // namespace qitong::core

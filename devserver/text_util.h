// Small text tools of the emulator: splitting, form decoding as PHP does, HTML escaping,
// PHP-style JSON output and code page 936 conversion.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qitong::devserver {

// Splits at every occurrence of `separator` (a trailing separator gives a last empty piece).
std::vector<std::string> Split(std::string_view text, std::string_view separator);
std::string Trim(std::string_view text);  // spaces and tabs
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view text, std::string_view prefix);

// Percent-decoding as PHP's urldecode: "+" is a space, "%XX" a byte, anything else unchanged
// (a "%" not followed by two hexadecimal digits stays as it is).
std::string FormDecode(std::string_view text);
// "a=1&b=2" into decoded pairs, in order; a piece without "=" gives an empty value.
using FormFields = std::vector<std::pair<std::string, std::string>>;
FormFields ParseForm(std::string_view text);
// The first value of `name`, or `def`.
std::string FormValue(const FormFields& fields, std::string_view name, std::string_view def = "");
bool HasField(const FormFields& fields, std::string_view name);
// Every byte except ASCII letters, digits and "-_.~" as %XX (upper-case hex).
std::string PercentEncode(std::string_view bytes);

// HTML text escaping as PHP's htmlspecialchars: & < > " '.
std::string HtmlEscape(std::string_view text);
// The light escaping of texts the client cuts out of pages by markers (names, the user code):
// only "<" and ">" (and '"' when `inAttribute`) are replaced, so that "&" and the rest of a name
// reach the client as the user typed them; the client decodes no entities.
std::string HtmlText(std::string_view text, bool inAttribute = false);

// JSON as PHP's json_encode writes it: no spaces, "/" as "\/", every non-ASCII character as a
// lower-case "\uXXXX" escape (surrogate pairs above U+FFFF), invalid UTF-8 replaced by U+FFFD.
// Member order is kept (use nlohmann::ordered_json).
std::string PhpJson(const nlohmann::ordered_json& value);

// Text conversion between UTF-8 and the client's inner text (code page 936 with GB18030's
// four-byte forms), as the client converts.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
// The text replaced by U+FFFD where it is not valid UTF-8.
std::string ValidUtf8(std::string_view bytes);

// A size as the service writes it: "823 B", "12.5 K", "1.2 M", "1.0 G".
std::string SizeText(uint64_t bytes);
// Lower-case hexadecimal of bytes.
std::string HexOf(std::string_view bytes);
// SHA-256 of bytes, lower-case hex.
std::string Sha256Hex(std::string_view bytes);
// Current local time as "YYYY-MM-DD HH:MM:SS".
std::string NowText();

}  // namespace qitong::devserver

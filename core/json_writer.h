// Compact JSON text of a tree, written exactly as json2.js's JSON.stringify writes it.
#pragma once

#include <string>

#include "core/json_value.h"

namespace qitong::core {

// `value` as compact JSON (no spaces, no line breaks), as UTF-16 code units:
// - members in their order; a member holding Nothing is left out, an array element that is
//   Nothing is written as null; a root that is Nothing gives the empty text;
// - numbers as JavaScript writes them, non-finite ones as null;
// - strings in double quotes; backslash and double quote escaped with a backslash; backspace,
//   tab, line feed, form feed and carriage return as \b \t \n \f \r; the other characters of
//   json2.js's escape set (U+0000-001F, U+007F-009F, U+00AD, U+0600-0604, U+070F, U+17B4,
//   U+17B5, U+200C-200F, U+2028-202F, U+2060-206F, U+FEFF, U+FFF0-FFFF) as \u and four
//   lower-case hexadecimal digits; every other code unit, lone surrogates included, as it is.
std::u16string StringifyJson(const JsonValue& value);

// Appends `text` in double quotes with json2.js's escapes to `out`.
void AppendJsonQuoted(std::u16string_view text, std::u16string& out);

}  // namespace qitong::core

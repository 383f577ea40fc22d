// Strict JSON reader (RFC 8259) producing the native tree; never evaluates anything as code.
#pragma once

#include <string_view>

#include "core/json_value.h"

namespace qitong::core {

// Reads `text` as one JSON value surrounded by optional JSON white space (space, tab, CR, LF).
// Returns true and sets `out` when the whole text is that value. Returns false, leaving `out`
// untouched, for anything else: empty or blank text, a syntax error, trailing text, nesting of
// arrays and objects deeper than kMaxJsonDepth. Runs in time linear in the text length.
//
// Numbers become doubles as JavaScript reads them (correctly rounded; too large gives an
// infinity, too small gives zero). String escapes are decoded to UTF-16 code units, lone
// surrogates included. A repeated member name keeps its first position and its last value.
bool ParseJsonText(std::u16string_view text, JsonValue& out);

// True when `text` holds nothing but JSON white space (the empty text included).
bool IsBlankJsonText(std::u16string_view text);

}  // namespace qitong::core

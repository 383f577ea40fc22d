// Text helpers of the listing documents: the escape of "user" and "des", exact string members,
// and member values as decimal text.
#pragma once

#include <string>
#include <string_view>

#include "core/json_object.h"

namespace qitong::api {

// The value a listing stores for a user code or a folder description: every apostrophe becomes
// the right single quotation mark U+2019; every other character below U+0100 except the ASCII
// letters, digits and @ * _ + - . / becomes "%" and two upper-case hexadecimal digits (a space
// %20, a CR LF line break %0D%0A); every other character stays as it is. This is the script
// escape() of the text with its "%uXXXX" forms turned back into characters; unlike that escape,
// a line break or a trailing backslash never makes the value vanish. Pure.
std::string ListingEscape(std::string_view text);

// Stores `text` (code page 936) at `path` exactly as it is, as a JSON string: apostrophes,
// backslashes and line breaks included. False when the path cannot be written.
bool SetTextMember(core::JsonObject& doc, std::string_view path, std::string_view text);

// The value at `path` as text: a string as it is; a number in decimal (integers with all their
// digits rather than in exponent form); true/false as such; nothing, null, objects and arrays
// as empty text.
std::string MemberText(const core::JsonObject& doc, std::string_view path);
// The same for a path read once (core::JsonSteps).
std::string MemberText(const core::JsonObject& doc, core::JsonSteps steps);

// What a listing document gives back for `text` stored in it with SetTextMember and read with
// GetText: the text itself, cut at its first zero character, a character without a code-936 form
// as "?". Texts of printable ASCII come back unchanged without being converted. Pure.
std::string StoredText(std::string_view text);

}  // namespace qitong::api

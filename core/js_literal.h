// JavaScript (JScript, ES3 era) string-literal decoding and the escape()/unescape() functions.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// These routines reproduce what the script engine did with a single-quoted string literal and
// with escape()/unescape(), natively: nothing of the input is ever evaluated. They work on UTF-16
// as the engine did; the *Text variants take and give code-936 text. All are pure and thread-safe.

// Decodes `body`, the text between the quotes of a single-quoted JavaScript string literal, as in
// "var x='" + body + "'". Escapes: \b \t \n \f \r \" \' \\; \v gives "v" (JScript, unlike ES5);
// \xHH and \uHHHH (hexadecimal, either case); legacy octal \0 to \377 (at most three digits,
// value at most 0377); \x or \u without enough hexadecimal digits, and every other escaped
// character, stand for that character; a backslash followed by a line terminator (LF, CR, CR LF,
// U+2028, U+2029) is a line continuation and gives nothing.
// The literal fails (ok false, empty result) when the body holds an unescaped "'" (the literal
// would end early), an unescaped line terminator, or ends in an unpaired backslash (the closing
// quote would be escaped).
std::u16string DecodeJsStringLiteral(std::u16string_view body, bool& ok);

// Code-936 form: `body` converted to UTF-16, decoded, converted back ("?" for characters without
// a code-936 form; the result ends at its first zero character).
std::string DecodeJsStringLiteralText(std::string_view body, bool& ok);

// JavaScript escape(): A-Z a-z 0-9 and @*_+-./ unchanged, other units below U+0100 as "%XX",
// the rest as "%uXXXX" (upper-case hexadecimal digits, each UTF-16 unit on its own).
std::u16string JsEscape(std::u16string_view text);

// JavaScript unescape(): "%uXXXX" and "%XX" (hexadecimal, either case) become that unit; every
// other "%" stays as it is.
std::u16string JsUnescape(std::u16string_view text);

}  // namespace qitong::core

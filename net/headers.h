// Header text: header lines "Name: value" joined by CR LF, split at the first ":" of a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qitong::net {

// The text before the first ":" of `line`, trimmed of spaces (net/spaces.h); empty text when the
// line has no ":". Thread-safe, pure.
std::string HeaderName(std::string_view line);

// The text after the first ":" of `line`, trimmed of spaces; empty text when the line has no ":".
// Given a whole header text it returns everything after the first ":" of the text. Pure.
std::string HeaderValue(std::string_view line);

// The pieces of `text` split at each CR LF, in order. No piece follows a trailing CR LF and
// empty text gives no piece; an empty piece between two adjacent CR LF stays a piece. Pure.
std::vector<std::string> SplitHeaderLines(std::string_view text);

}  // namespace qitong::net

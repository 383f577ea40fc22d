// Text content of an HTML page as plain text: character references decoded.
#pragma once

#include <string>
#include <string_view>

namespace qitong::share {

// `html` (code-936 text taken from between the tags of a page, such as its title) with its
// character references decoded: "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" "&nbsp;" and numeric
// references ("&#39;", "&#x4E2D;"), a character without a code-936 form in its four-byte form
// (a reference to no character, such as a lone surrogate, stays as it is). Anything
// else, including an unknown or unterminated reference, stays as it is. Pure.
std::string DecodeHtmlText(std::string_view html);

}  // namespace qitong::share

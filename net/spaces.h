// Space handling of the transport texts: both the half-width space and the full-width space of
// code page 936 (bytes A1 A1) count as spaces; tabs do not.
#pragma once

#include <string>
#include <string_view>

namespace qitong::net {

// The text without its leading and trailing spaces (0x20 and A1 A1). A full-width space is only
// recognised at a character boundary, so the trail byte of another character is never taken for
// half of one. Thread-safe, pure.
std::string TrimSpaces(std::string_view text);

// The text with every space (0x20 and A1 A1 at a character boundary) removed. Thread-safe, pure.
std::string RemoveSpaces(std::string_view text);

}  // namespace qitong::net

// The tables of code page 936 that the conversions use, filled from the system's own converter.
#pragma once

#include <array>
#include <cstdint>

namespace qitong::platform {

// Both directions of code page 936 as flat tables.
struct Cp936Tables {
  // Code point of each two-byte code (lead << 8 | trail), 0 when unmapped.
  std::array<char16_t, 65536> toUnicode{};
  // Code point of each single byte 0x80-0xFF, 0 when unmapped.
  std::array<char16_t, 128> highSingle{};
  // Code-936 form of each BMP code point: below 0x100 one byte, else lead << 8 | trail; 0 when
  // unmapped (U+0000 itself maps to the byte 0 and is handled apart).
  std::array<std::uint16_t, 65536> fromUnicode{};
};

// Fills `tables` (all zero on entry) from the system's converter, one character at a time; what
// the system cannot convert stays unmapped.
void FillCp936Tables(Cp936Tables& tables);

}  // namespace qitong::platform

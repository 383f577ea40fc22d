// The code-page-936 tables from glibc iconv. It stops at the first character it cannot map, so
// it is asked once per character here and never on live text.
#include "platform/codepage_tables.h"

#include <iconv.h>

namespace qitong::platform {
namespace {

// One conversion of a few bytes; the number of output bytes, or -1 when iconv refuses.
int ConvertOnce(iconv_t cd, const char* in, std::size_t inLen, char* out, std::size_t outCap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t inLeft = inLen;
  std::size_t outLeft = outCap;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return -1;
  }
  return static_cast<int>(outCap - outLeft);
}

// A decoded single code unit, or 0 when `out` is not exactly one BMP unit.
char16_t OneUnit(const char* out, int len) {
  if (len != 2) return 0;
  char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                        (static_cast<unsigned char>(out[1]) << 8));
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
  return unit;
}

}  // namespace

void FillCp936Tables(Cp936Tables& table) {
  Cp936Tables* tables = &table;
  iconv_t decode = iconv_open("UTF-16LE", "CP936");
  iconv_t encode = iconv_open("CP936", "UTF-16LE");
  if (decode != reinterpret_cast<iconv_t>(-1)) {
    char out[16];
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      char in = static_cast<char>(byte);
      tables->highSingle[byte - 0x80] = OneUnit(out, ConvertOnce(decode, &in, 1, out, sizeof out));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        tables->toUnicode[lead << 8 | trail] =
            OneUnit(out, ConvertOnce(decode, in, 2, out, sizeof out));
      }
    }
    iconv_close(decode);
  }
  if (encode != reinterpret_cast<iconv_t>(-1)) {
    char out[16];
    for (int cp = 1; cp <= 0xFFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      if (cp < 0x80) {
        tables->fromUnicode[cp] = static_cast<std::uint16_t>(cp);
        continue;
      }
      char in[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
      int len = ConvertOnce(encode, in, 2, out, sizeof out);
      auto b0 = static_cast<unsigned char>(out[0]);
      auto b1 = static_cast<unsigned char>(out[1]);
      if (len == 1 && b0 >= 0x80) {
        tables->fromUnicode[cp] = b0;
      } else if (len == 2 && b0 >= 0x81) {
        tables->fromUnicode[cp] = static_cast<std::uint16_t>(b0 << 8 | b1);
      }
      // Anything else (no form, an empty result for U+FEFF, a four-byte form) stays unmapped.
    }
    iconv_close(encode);
  }
}

}  // namespace qitong::platform

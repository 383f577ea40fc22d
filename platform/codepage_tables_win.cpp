// The code-page-936 tables from MultiByteToWideChar and WideCharToMultiByte, one character at
// a time, as the conversion of live text must go on past a character without a form.
#include "platform/codepage_tables.h"

#include <windows.h>

namespace qitong::platform {
namespace {

constexpr UINT kCodePage = 936;

// The one BMP unit `bytes` decode to, 0 when they are not exactly one mapped character.
char16_t DecodeOne(const char* bytes, int length) {
  wchar_t out[4];
  const int got = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, out, 4);
  if (got != 1) return 0;
  const auto unit = static_cast<char16_t>(out[0]);
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
  return unit;
}

}  // namespace

void FillCp936Tables(Cp936Tables& tables) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char in = static_cast<char>(byte);
    tables.highSingle[byte - 0x80] = DecodeOne(&in, 1);
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      tables.toUnicode[lead << 8 | trail] = DecodeOne(in, 2);
    }
  }
  for (int cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x80) {
      tables.fromUnicode[cp] = static_cast<std::uint16_t>(cp);
      continue;
    }
    const wchar_t in = static_cast<wchar_t>(cp);
    char out[8];
    BOOL usedDefault = FALSE;
    const int len = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out,
                                        nullptr, &usedDefault);
    if (usedDefault) continue;
    const auto b0 = static_cast<unsigned char>(out[0]);
    const auto b1 = static_cast<unsigned char>(out[1]);
    if (len == 1 && b0 >= 0x80) {
      tables.fromUnicode[cp] = b0;
    } else if (len == 2 && b0 >= 0x81) {
      tables.fromUnicode[cp] = static_cast<std::uint16_t>(b0 << 8 | b1);
    }
    // Anything else (no form, a best fit) stays unmapped.
  }
  // U+FEFF is a byte-order mark, never text to convert: it has no form here, as with iconv.
  tables.fromUnicode[0xFEFF] = 0;
}

}  // namespace qitong::platform

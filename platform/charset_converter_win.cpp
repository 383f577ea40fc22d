// The charset converter over MultiByteToWideChar and WideCharToMultiByte (code pages 936 and
// 54936).
#include "platform/charset_converter.h"

#include <windows.h>

namespace qitong::platform {
namespace {

UINT CodePageOf(Charset charset) { return charset == Charset::kCp936 ? 936 : 54936; }

}  // namespace

CharsetConverter::CharsetConverter(Charset charset, Direction direction)
    : charset_(charset), direction_(direction) {
  CPINFO info{};
  handle_ = GetCPInfo(CodePageOf(charset), &info) != 0 ? this : nullptr;
}

CharsetConverter::~CharsetConverter() = default;

bool CharsetConverter::Open() const { return handle_ != nullptr; }

int CharsetConverter::Convert(const char* in, std::size_t inLen, char* out, std::size_t outCap) {
  if (handle_ == nullptr || inLen == 0 || inLen > 64) return -1;
  const UINT codePage = CodePageOf(charset_);
  if (direction_ == kDecode) {
    wchar_t wide[64];
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in,
                                          static_cast<int>(inLen), wide, 64);
    if (units <= 0 || static_cast<std::size_t>(units) * 2 > outCap) return -1;
    for (int i = 0; i < units; ++i) {
      out[2 * i] = static_cast<char>(wide[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    return units * 2;
  }
  if (inLen % 2 != 0) return -1;
  wchar_t wide[32];
  const int units = static_cast<int>(inLen / 2);
  for (int i = 0; i < units; ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[2 * i]) |
                                   static_cast<unsigned char>(in[2 * i + 1]) << 8);
  }
  int length = 0;
  if (charset_ == Charset::kCp936) {
    // No best fit: a character without a form is refused, not replaced by a look-alike.
    BOOL usedDefault = FALSE;
    length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, units, out,
                                 static_cast<int>(outCap), nullptr, &usedDefault);
    if (usedDefault) return -1;
  } else {
    // GB18030 has a form for every character; only a lone surrogate is refused.
    length = WideCharToMultiByte(codePage, WC_ERR_INVALID_CHARS, wide, units, out,
                                 static_cast<int>(outCap), nullptr, nullptr);
  }
  return length > 0 ? length : -1;
}

}  // namespace qitong::platform

// The system's own converter between UTF-16LE and the Chinese code pages, one short piece at a
// time: what builds the code-page tables (platform/codepage.cpp), never live text.
#pragma once

#include <cstddef>

namespace qitong::platform {

enum class Charset {
  kCp936,    // code page 936 (GBK), with 0x80 as the euro sign
  kGb18030,  // GB18030 (code page 54936)
};

class CharsetConverter {
 public:
  enum Direction { kDecode, kEncode };  // charset to UTF-16LE, or UTF-16LE to charset
  CharsetConverter(Charset charset, Direction direction);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // False when the system has no converter for the charset.
  bool Open() const;
  // Converts the whole of `in` (`inLen` bytes) into `out`, from a fresh state: the number of
  // bytes written, or -1 when the converter refuses any of it (no form, invalid input, `out`
  // too small).
  int Convert(const char* in, std::size_t inLen, char* out, std::size_t outCap);

 private:
  Charset charset_;
  Direction direction_;
  void* handle_ = nullptr;
};

}  // namespace qitong::platform

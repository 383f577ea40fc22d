// The charset converter over glibc iconv.
#include "platform/charset_converter.h"

#include <iconv.h>

namespace qitong::platform {
namespace {

const auto kFailed = reinterpret_cast<iconv_t>(-1);

const char* NameOf(Charset charset) { return charset == Charset::kCp936 ? "CP936" : "GB18030"; }

}  // namespace

CharsetConverter::CharsetConverter(Charset charset, Direction direction)
    : charset_(charset), direction_(direction) {
  const iconv_t cd = direction == kDecode ? iconv_open("UTF-16LE", NameOf(charset))
                                          : iconv_open(NameOf(charset), "UTF-16LE");
  handle_ = cd == kFailed ? nullptr : cd;
}

CharsetConverter::~CharsetConverter() {
  if (handle_ != nullptr) iconv_close(static_cast<iconv_t>(handle_));
}

bool CharsetConverter::Open() const { return handle_ != nullptr; }

int CharsetConverter::Convert(const char* in, std::size_t inLen, char* out, std::size_t outCap) {
  if (handle_ == nullptr) return -1;
  const auto cd = static_cast<iconv_t>(handle_);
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

}  // namespace qitong::platform

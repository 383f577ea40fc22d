// Fuzz target for the conversions between inner text, UTF-8, UTF-16 and file names, checked
// against the properties their contracts promise: well-formed UTF-8 and any file name come back
// unchanged, inner text that converts out converts back in to the same characters, and the
// two paths through UTF-8 and UTF-16 agree.
//
// Input: any bytes; bit 0 of the first byte chooses whether they are first made well-formed
// UTF-8 (so that the round trip is checked on many texts, not only on lucky ones).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"

namespace {

namespace platform = qitong::platform;
namespace core = qitong::core;

// `bytes` read as code points (three bytes each, little-endian, folded into U+0001..U+10FFFF
// without surrogates), written as UTF-8: any input becomes a well-formed text of any script.
std::string AsWellFormedUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    char32_t cp = static_cast<unsigned char>(bytes[i]) |
                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                  static_cast<unsigned char>(bytes[i + 2]) << 16;
    cp = cp % 0x10FFFF + 1;
    if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;
    platform::AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool makeWellFormed = (data[0] & 1) != 0;
  const std::string input = makeWellFormed ? AsWellFormedUtf8(all) : std::string(all);
  const std::string_view text = qitong::fuzz::UpToZero(input);

  // Any file name comes back byte for byte.
  QITONG_FUZZ_CHECK(platform::ToFileName(platform::FromFileName(text)) == text, text);

  const std::string inner = platform::Utf8ToCp936(text);
  if (platform::IsWellFormedUtf8(text)) {
    // Well-formed UTF-8 converts in and out unchanged, by both paths.
    QITONG_FUZZ_CHECK(platform::Cp936ToUtf8(inner) == text, text);
    QITONG_FUZZ_CHECK(core::GbkToUtf8(core::Utf8ToGbk(text)) == text, text);
    QITONG_FUZZ_CHECK(platform::Utf16ToCp936(platform::Utf8ToUtf16(text)) == inner, text);
    QITONG_FUZZ_CHECK(platform::FromFileName(text) == inner, text);
  } else {
    QITONG_FUZZ_CHECK(makeWellFormed == false, text);
  }
  // What comes in is inner text whose characters all convert out and back in unchanged.
  QITONG_FUZZ_CHECK(platform::Utf8ToCp936(platform::Cp936ToUtf8(inner)) == inner, text);

  // The raw bytes read as inner text: whatever they hold, reading them once fixes the text.
  const std::string out = platform::Cp936ToUtf8(text);
  QITONG_FUZZ_CHECK(platform::IsWellFormedUtf8(out), text);
  QITONG_FUZZ_CHECK(platform::Cp936ToUtf8(platform::Utf8ToCp936(out)) == out, text);
  QITONG_FUZZ_CHECK(platform::Utf16ToUtf8(platform::Cp936ToUtf16(text)) == out, text);
  return 0;
}

// Fuzz target for Base64Decode on stored values (the saved lists) and Base64Encode.
//
// Input: any bytes. Properties checked:
// - Base64Decode(Base64Encode(bytes)) gives the bytes back, zero bytes included;
// - decoding any text gives at most 3 bytes per 4 characters kept (rounded up), and the same
//   bytes whether or not spaces and CR LF pairs are put between its characters;
// - with trailing zeros stripped the result is the plain result without its trailing zeros.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_input.h"

namespace core = qitong::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string encoded = core::Base64Encode(bytes);
  QITONG_FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4, bytes);
  QITONG_FUZZ_CHECK(core::Base64Decode(encoded) == bytes, bytes);

  const std::string decoded = core::Base64Decode(bytes);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == ' ') continue;
    if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    ++kept;
  }
  QITONG_FUZZ_CHECK(decoded.size() <= (kept + 3) / 4 * 3, bytes);

  // The same text broken into lines as a wrapping writer would, with spaces around.
  std::string wrapped;
  for (std::size_t i = 0; i < size; ++i) {
    // Nothing goes between a CR and the byte after it: that would change what the pair means.
    const bool afterCr = i > 0 && bytes[i - 1] == '\r';
    if (i % 7 == 0 && !afterCr) wrapped += " ";
    if (i % 19 == 0 && !afterCr) wrapped += "\r\n";
    wrapped += bytes[i];
  }
  QITONG_FUZZ_CHECK(core::Base64Decode(wrapped) == decoded, bytes);

  std::string stripped = decoded;
  while (!stripped.empty() && stripped.back() == '\0') stripped.pop_back();
  QITONG_FUZZ_CHECK(core::Base64Decode(bytes, true) == stripped, bytes);
  return 0;
}

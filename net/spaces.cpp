// Trimming and removing half-width and full-width (A1 A1) spaces in code-page-936 text.
#include "net/spaces.h"

#include <cstddef>
#include <vector>

#include "platform/codepage.h"

namespace qitong::net {
namespace {

// Byte length of the character that starts at `pos` (a lead byte at the very end counts alone).
std::size_t CharLength(std::string_view text, std::size_t pos) {
  if (platform::IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) {
    return 2;
  }
  return 1;
}

bool IsSpaceAt(std::string_view text, std::size_t pos, std::size_t length) {
  if (length == 1) return text[pos] == ' ';
  return text[pos] == '\xA1' && text[pos + 1] == '\xA1';
}

}  // namespace

std::string TrimSpaces(std::string_view text) {
  // Character boundaries are only known from the start, so walk forward once.
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLength(text, pos);
    if (!IsSpaceAt(text, pos, length)) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + length;
    }
    pos += length;
  }
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string RemoveSpaces(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLength(text, pos);
    if (!IsSpaceAt(text, pos, length)) result.append(text.substr(pos, length));
    pos += length;
  }
  return result;
}

}  // namespace qitong::net

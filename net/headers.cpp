// Header lines: name and value split at the first ":", and the split of a header text.
#include "net/headers.h"

#include "net/spaces.h"

namespace qitong::net {

// ":" (0x3A) can never be the trail byte of a two-byte character, so a plain search is safe.
std::string HeaderName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimSpaces(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimSpaces(line.substr(colon + 1));
}

std::vector<std::string> SplitHeaderLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto next = text.find("\r\n", pos);  // CR (0x0D) is never a trail byte either
    if (next == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, next - pos));
    pos = next + 2;
  }
  return lines;
}

}  // namespace qitong::net

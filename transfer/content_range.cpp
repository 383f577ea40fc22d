// The Content-Range header of a ranged answer, read.
#include "transfer/content_range.h"

#include <optional>

namespace qitong::transfer {

namespace {

std::optional<std::int64_t> ParseCount(std::string_view text) {
  // At most 18 digits are taken, which always fit in 64 bits, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ContentRange ParseContentRange(std::string_view value) {
  ContentRange range;
  if (value.substr(0, 6) != "bytes ") return range;
  value.remove_prefix(6);
  std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return range;
  std::string_view span = value.substr(0, slash);
  std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    auto parsed = ParseCount(total);
    if (!parsed) return range;
    range.total = *parsed;
  }
  if (span != "*") {
    // Only the start of the span is read: "bytes 100-199/500" gives first 100 and total 500, and
    // the end is not checked.
    auto parsed = ParseCount(span.substr(0, span.find('-')));
    if (!parsed) return range;
    range.first = *parsed;
  }
  // Set last, so an early return leaves it false even when `total` was already filled.
  range.valid = true;
  return range;
}

}  // namespace qitong::transfer

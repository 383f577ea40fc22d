// The Content-Range header of a ranged answer, read.
#pragma once

#include <cstdint>
#include <string_view>

namespace qitong::transfer {

// "bytes S-E/T" or "bytes */T": the first byte position (-1 for "*") and the total (-1 when
// "*"). `valid` is false for any other text.
struct ContentRange {
  std::int64_t first = -1;
  std::int64_t total = -1;
  bool valid = false;
};

ContentRange ParseContentRange(std::string_view value);

}  // namespace qitong::transfer

// Shared helpers of the fuzz targets: reading an input as option bits and text fields, and
// stopping on a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qitong::fuzz {

// An input laid out as: one option byte (unless `optionByte` is false: then the options are 0),
// then text fields separated by zero bytes (texts of the system hold no zero bytes, so a zero is
// free to separate them). Missing fields read as empty text, so every input is valid and the
// seeds stay readable (`printf '\x01abc\0def'`).
class FieldInput {
 public:
  FieldInput(const std::uint8_t* data, std::size_t size, bool optionByte = true) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    if (optionByte && !all.empty()) {
      options_ = static_cast<std::uint8_t>(all.front());
      all.remove_prefix(1);
    }
    for (;;) {
      std::size_t zero = all.find('\0');
      fields_.push_back(all.substr(0, zero));
      if (zero == std::string_view::npos) break;
      all.remove_prefix(zero + 1);
    }
  }

  bool Bit(int n) const { return (options_ >> n & 1) != 0; }
  std::uint8_t Options() const { return options_; }
  std::string_view Field(std::size_t i) const { return i < fields_.size() ? fields_[i] : ""; }
  std::size_t FieldCount() const { return fields_.size(); }

 private:
  std::uint8_t options_ = 0;
  std::vector<std::string_view> fields_;
};

// Prints what broke and aborts, so that libFuzzer keeps the input as a crash reproducer.
[[noreturn]] inline void PropertyFailed(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", c);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

#define QITONG_FUZZ_CHECK(condition, detail)                                \
  do {                                                                      \
    if (!(condition)) ::qitong::fuzz::PropertyFailed(#condition, (detail)); \
  } while (0)

// The text up to its first zero byte, as every routine of the system cuts its input.
inline std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace qitong::fuzz

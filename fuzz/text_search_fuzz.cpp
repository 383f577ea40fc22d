// Fuzz target for the marker searches on inner text (code page 936 with four-byte forms): FindText, ReplaceText, TextBetween,
// TextBefore, TextAfterLast and FileExtension, checked against the properties their contracts
// promise (positions on character boundaries, results that are parts of the text).
//
// Input: option byte (bit 0: ignore case), then fields text \0 marker \0 right marker \0 start.
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz/fuzz_input.h"

namespace {

using qitong::fuzz::FieldInput;
namespace core = qitong::core;

bool InRange(std::string_view text, std::size_t i, unsigned char lo, unsigned char hi) {
  return i < text.size() && static_cast<unsigned char>(text[i]) >= lo &&
         static_cast<unsigned char>(text[i]) <= hi;
}

// The 0-based offsets at which characters start: a four-byte form [81-FE][30-39][81-FE][30-39]
// is one character; otherwise a byte from 0x80 up takes the next byte with it.
std::vector<bool> Boundaries(std::string_view text) {
  std::vector<bool> at(text.size() + 1, false);
  std::size_t i = 0;
  while (i < text.size()) {
    at[i] = true;
    if (InRange(text, i, 0x81, 0xFE) && InRange(text, i + 1, '0', '9') &&
        InRange(text, i + 2, 0x81, 0xFE) && InRange(text, i + 3, '0', '9')) {
      i += 4;
      continue;
    }
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  at[text.size()] = true;
  return at;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The first occurrence as FindText defines it, case-sensitive, written the plain way.
int ExpectedFind(std::string_view text, std::string_view marker, int start) {
  const long long n = static_cast<long long>(text.size());
  const long long from = start < 1 ? 1 : start;
  if (from > n) return 0;
  if (marker.empty()) return 1;
  const std::vector<bool> boundary = Boundaries(text);
  for (long long i = from - 1; i + static_cast<long long>(marker.size()) <= n; ++i) {
    if (boundary[static_cast<std::size_t>(i)] &&
        text.substr(static_cast<std::size_t>(i), marker.size()) == marker) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

int StartOf(std::string_view field) {
  if (field.empty()) return 1;
  int value = 1;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) return field.front() == '-' ? INT_MIN : INT_MAX;
  return value;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void CheckFind(std::string_view text, std::string_view marker, int start, bool ci) {
  const int found = core::FindText(text, marker, start, false);
  QITONG_FUZZ_CHECK(found == ExpectedFind(text, marker, start), text);
  const int foldedFound = core::FindText(text, marker, start, true);
  if (foldedFound > 0) {
    const auto at = static_cast<std::size_t>(foldedFound - 1);
    QITONG_FUZZ_CHECK(at < text.size() && Boundaries(text)[at], text);
    QITONG_FUZZ_CHECK(EqualFolded(text.substr(at, marker.size()), marker), text);
  }
  // Ignoring case finds at least what the exact search finds, never later.
  if (found > 0) QITONG_FUZZ_CHECK(foldedFound > 0 && foldedFound <= found, text);
  (void)ci;
}

void CheckBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                  bool ci) {
  static const std::string kQuote = "#\xD2\xFD\xBA\xC5";  // "#引号" in code page 936
  const std::string between = core::TextBetween(text, left, right, start, ci);
  QITONG_FUZZ_CHECK(between.size() <= text.size(), text);
  if (!between.empty() && !ci) {
    const std::string whole =
        core::ReplaceText(left, kQuote, "\"") + between + core::ReplaceText(right, kQuote, "\"");
    QITONG_FUZZ_CHECK(text.find(whole) != std::string_view::npos, text);
  }
}

void CheckBefore(std::string_view text, std::string_view marker, int start, bool ci) {
  const std::string before = core::TextBefore(text, marker, start, ci);
  QITONG_FUZZ_CHECK(StartsWith(text, before), text);
  const int at = core::FindText(text, marker, start, ci);
  QITONG_FUZZ_CHECK(at == 0 ? before.empty() : before.size() == static_cast<std::size_t>(at - 1),
                    text);
}

void CheckAfterLast(std::string_view text, std::string_view marker, int end, bool ci) {
  const std::string after = core::TextAfterLast(text, marker, end, ci);
  QITONG_FUZZ_CHECK(EndsWith(text, after), text);
  if (!after.empty() && !ci) {
    // The marker stands right before the part that comes back, ending within the limit.
    const std::size_t markerEnd = text.size() - after.size();
    QITONG_FUZZ_CHECK(markerEnd >= marker.size(), text);
    QITONG_FUZZ_CHECK(text.substr(markerEnd - marker.size(), marker.size()) == marker, text);
    if (end != core::kWholeText && end >= 1 && static_cast<std::size_t>(end) <= text.size()) {
      QITONG_FUZZ_CHECK(markerEnd <= static_cast<std::size_t>(end) - 1, text);
    }
  }
}

void CheckReplace(std::string_view text, std::string_view from, std::string_view to) {
  const std::string replaced = core::ReplaceText(text, from, to);
  if (from.empty() || core::FindText(text, from) == 0) {
    QITONG_FUZZ_CHECK(replaced == text, text);
  }
  QITONG_FUZZ_CHECK(core::ReplaceText(text, from, from) == text, text);
}

void CheckExtension(std::string_view name) {
  const std::string extension = core::FileExtension(name);
  if (extension.empty()) return;
  const std::string_view whole = qitong::fuzz::UpToZero(name);
  QITONG_FUZZ_CHECK(extension.front() == '.', name);
  QITONG_FUZZ_CHECK(EndsWith(whole, extension), name);
  // No separator or space character after the dot (bytes of two-byte characters aside).
  const std::vector<bool> boundary = Boundaries(whole);
  const std::size_t dot = whole.size() - extension.size();
  QITONG_FUZZ_CHECK(boundary[dot], name);
  for (std::size_t i = dot + 1; i < whole.size(); ++i) {
    if (!boundary[i]) continue;
    const char c = whole[i];
    QITONG_FUZZ_CHECK(c != '/' && c != '\\' && c != ' ' && c != '.', name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const bool ci = input.Bit(0);
  const std::string_view text = input.Field(0);
  const std::string_view marker = input.Field(1);
  const std::string_view right = input.Field(2);
  const int start = StartOf(input.Field(3));

  CheckFind(text, marker, start, ci);
  CheckBetween(text, marker, right, start, ci);
  CheckBefore(text, marker, start, ci);
  CheckAfterLast(text, marker, start, ci);
  CheckAfterLast(text, marker, core::kWholeText, ci);
  CheckReplace(text, marker, right);
  CheckExtension(text);
  return 0;
}

// Size, percent and speed texts of the transfer lists and the status bar.
#include "transfer/format_size.h"

#include <cmath>
#include <cstdio>

namespace qitong::transfer {

namespace {

double RoundTwoDecimals(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

std::string TwoDecimalsText(double value) {
  char buffer[64];
  double rounded = RoundTwoDecimals(value);
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  std::snprintf(buffer, sizeof buffer, "%.13g", rounded);
  return buffer;
}

std::string FormatSize(std::int64_t n) {
  constexpr std::int64_t kKb = 1024;
  constexpr std::int64_t kMb = kKb * 1024;
  constexpr std::int64_t kGb = kMb * 1024;
  constexpr std::int64_t kTb = kGb * 1024;
  constexpr std::int64_t kLimit = 1125899906843000LL;
  if (n < kKb) return std::to_string(n) + " B";
  if (n < kMb) return TwoDecimalsText(static_cast<double>(n) / kKb) + " KB";
  if (n < kGb) return TwoDecimalsText(static_cast<double>(n) / kMb) + " MB";
  if (n < kTb) return TwoDecimalsText(static_cast<double>(n) / kGb) + " GB";
  if (n < kLimit) return TwoDecimalsText(static_cast<double>(n) / kTb) + " TB";
  return "0B";
}

std::string PercentText(std::int64_t received, std::int64_t total) {
  if (total <= 0) return "0%";
  return TwoDecimalsText(static_cast<double>(received) / static_cast<double>(total) * 100.0) + "%";
}

std::int64_t AverageSpeed(std::int64_t bytes, std::int64_t elapsedMs) {
  if (elapsedMs < 1) elapsedMs = 10;
  double speed = RoundTwoDecimals(static_cast<double>(bytes) * 1000.0 / elapsedMs);
  return static_cast<std::int64_t>(speed);
}

}  // namespace qitong::transfer

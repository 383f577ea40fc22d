// Size, percent and speed texts of the transfer lists and the status bar.
#include "transfer/format_size.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace qitong::transfer {

namespace {

// std::round works on the binary product, so 1.005, whose product is just under 100.5, gives 1 and
// not 1.01.
double RoundTwoDecimals(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

std::string TwoDecimalsText(double value) {
  char buffer[64];
  double rounded = RoundTwoDecimals(value);
  // A small negative such as -0.001 rounds to -0.0, which compares equal to 0.0, so the assignment
  // drops its sign.
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  std::snprintf(buffer, sizeof buffer, "%.13g", rounded);
  return buffer;
}

std::string FormatSize(std::int64_t n) {
  constexpr std::int64_t kKb = 1024;
  constexpr std::int64_t kMb = kKb * 1024;
  constexpr std::int64_t kGb = kMb * 1024;
  constexpr std::int64_t kTb = kGb * 1024;
  // This lies 376 above 2^50, so counts from 2^50 up to it still read "1024 TB".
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

std::string SpeedText(std::int64_t speed, std::int64_t total, std::int64_t received) {
  std::string text = FormatSize(speed) + "/s";
  // At speed 0 the time text is empty, and the two spaces are left out with it.
  if (total > 0 && received < total) {
    const std::string left = RemainingTimeText(total - received, speed);
    if (!left.empty()) text += "  " + left;
  }
  return text;
}

std::string RemainingTimeText(std::int64_t bytesLeft, std::int64_t speed) {
  using core::literals::operator""_gbk;
  if (speed <= 0) return {};
  if (bytesLeft < 0) bytesLeft = 0;
  // Rounds up by the remainder, without a sum that could overflow: 1,001 bytes at 500 give 2 + 1 =
  // 3 seconds.
  const std::int64_t seconds = bytesLeft / speed + (bytesLeft % speed != 0 ? 1 : 0);
  // The limit is 360,000 seconds; one second less still reads "99:59:59".
  if (seconds >= 100 * 3600) return "剩余 超过99小时"_gbk;
  char buffer[32];
  if (seconds >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return "剩余 "_gbk + buffer;
}

std::int64_t AverageSpeed(std::int64_t bytes, std::int64_t elapsedMs) {
  // Also keeps the division below from a zero or negative divisor: 1,000 bytes in 0 ms count as
  // 100,000 per second.
  if (elapsedMs < 1) elapsedMs = 10;
  // The product is formed as a double, so large byte counts cannot overflow. Rounding comes before
  // the cut: 2,999 bytes in 1,000,000 ms give 2.999, then 3, where a plain cut would give 2.
  double speed = RoundTwoDecimals(static_cast<double>(bytes) * 1000.0 / elapsedMs);
  return static_cast<std::int64_t>(speed);
}

}  // namespace qitong::transfer

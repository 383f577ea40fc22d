// Size, percent and speed texts of the transfer lists and the status bar.
#pragma once

#include <cstdint>
#include <string>

namespace qitong::transfer {

// A number rounded to two decimals (half away from zero) and written as printf "%.13g" writes
// it: no trailing zeros, no trailing point ("1.5", "1024", "99.99"). Pure, thread-safe.
std::string TwoDecimalsText(double value);

// A byte count as the lists show it: below 1,024 (negatives too) the number and " B"; then
// n / 1,024 " KB", n / 2^20 " MB", n / 2^30 " GB", n / 2^40 " TB" below 1,125,899,906,843,000,
// each quotient through TwoDecimalsText; from 1,125,899,906,843,000 on the text "0B".
// 1,536 gives "1.5 KB", 1,048,575 gives "1024 KB". Pure, thread-safe.
std::string FormatSize(std::int64_t n);

// received / total * 100 through TwoDecimalsText, followed by "%"; "0%" when total <= 0.
std::string PercentText(std::int64_t received, std::int64_t total);

// The time `bytesLeft` take at `speed` bytes per second, rounded up to whole seconds: "剩余 "
// followed by "m:ss" below an hour, "h:mm:ss" below 100 hours, else "剩余 超过99小时"; empty text
// when the speed is not positive. Code page 936. Pure, thread-safe.
std::string RemainingTimeText(std::int64_t bytesLeft, std::int64_t speed);

// A speed as the lists and the status bar write it: FormatSize(speed) + "/s", followed by two
// spaces and RemainingTimeText when a total is known, not yet reached, and the speed positive
// ("1.2 MB/s  剩余 3:12"). Code page 936. Pure, thread-safe.
std::string SpeedText(std::int64_t speed, std::int64_t total = 0, std::int64_t received = 0);

// The average speed in bytes per second: bytes * 1000 / elapsedMs rounded to two decimals, then
// truncated to an integer. An elapsed time below 1 ms counts as 10 ms, as the transfer loop does.
std::int64_t AverageSpeed(std::int64_t bytes, std::int64_t elapsedMs);

}  // namespace qitong::transfer

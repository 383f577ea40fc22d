// Monotonic tick count and local wall-clock time.
#pragma once

#include <cstdint>
#include <ctime>

namespace qitong::platform {

// Milliseconds since an arbitrary fixed point (system start), monotonic, never wrapping.
// Thread-safe. Use differences only.
std::int64_t TickCount();

// The current local time (time zone of the process). Thread-safe.
std::tm LocalTimeNow();

// `seconds` since the epoch as local time (time zone of the process). Thread-safe.
std::tm LocalTimeOf(std::time_t seconds);

// `seconds` since the epoch as UTC (gmtime). Thread-safe.
std::tm UtcTimeOf(std::time_t seconds);

// The fields of `fields` read as UTC, without any time zone or daylight saving: seconds since
// the epoch (the inverse of gmtime). Fields out of their range are carried over.
std::time_t SecondsOfUtcFields(const std::tm& fields);

}  // namespace qitong::platform

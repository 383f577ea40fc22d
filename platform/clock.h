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

}  // namespace qitong::platform

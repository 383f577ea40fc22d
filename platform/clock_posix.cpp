// Monotonic tick count and local time from the C library.
#include "platform/clock.h"

#include <time.h>

namespace qitong::platform {

std::int64_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::tm UtcTimeOf(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return utc;
}

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

std::time_t SecondsOfUtcFields(const std::tm& fields) {
  std::tm copy = fields;
  return timegm(&copy);
}

}  // namespace qitong::platform

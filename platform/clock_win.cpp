// Monotonic tick count and local time from the Windows API and the C runtime.
#include "platform/clock.h"

#include <windows.h>

#include <time.h>

namespace qitong::platform {

std::int64_t TickCount() { return static_cast<std::int64_t>(GetTickCount64()); }

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

std::tm UtcTimeOf(std::time_t seconds) {
  std::tm utc{};
  gmtime_s(&utc, &seconds);
  return utc;
}

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

std::time_t SecondsOfUtcFields(const std::tm& fields) {
  std::tm copy = fields;
  return _mkgmtime(&copy);
}

}  // namespace qitong::platform

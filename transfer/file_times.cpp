// File times as texts, and the browser-style date text of the upload form.
#include "transfer/file_times.h"

#include <cstdio>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// The tm fields count years from 1900 and months from 0, so tm_year 119, tm_mon 2 and tm_mday 5
// give "2019-03-05".
std::string DateText(const std::tm& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buffer;
}

std::string TimeText(const std::tm& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

}  // namespace

FileTimes FileTimesText(std::string_view path) {
  FileTimes result;
  std::optional<platform::FileTimestamps> times = platform::TimesOf(path);
  if (!times) return result;
  std::tm created = platform::LocalTimeOf(times->Created);
  std::tm accessed = platform::LocalTimeOf(times->Accessed);
  std::tm written = platform::LocalTimeOf(times->Written);
  result.ok = true;
  result.created = DateText(created) + " " + TimeText(created);
  std::string accessTime = TimeText(accessed);
  // The separating space is added before the midnight test, so a last access at exactly 00:00:00
  // yields "2019-03-05 " with a trailing space.
  result.accessed = DateText(accessed) + " " + (accessTime == "00:00:00" ? "" : accessTime);
  result.written = DateText(written) + " " + TimeText(written);
  return result;
}

std::optional<std::tm> FileWriteTime(std::string_view path) {
  std::optional<platform::FileTimestamps> times = platform::TimesOf(path);
  if (!times) return std::nullopt;
  return platform::LocalTimeOf(times->Written);
}

std::string BrowserDateText(const std::tm& time) {
  static constexpr const char* kDays[] = {"Sun ", "Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat "};
  static constexpr const char* kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                            "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  // Fixed text: the fields of `time` are printed as given, with no zone conversion. Being static,
  // it is built once, on the first call.
  static const std::string suffix = " GMT+0800 (中国标准时间)"_gbk;
  std::string text;
  // C++ remainders keep the sign, so adding 7 and reducing again keeps the index within the table:
  // -1 gives 6, "Sat ". The table entries carry their own trailing space.
  text += kDays[((time.tm_wday % 7) + 7) % 7];
  // Wraps likewise, without carrying into the year: month 12 becomes "Jan " of the same tm_year.
  text += kMonths[((time.tm_mon % 12) + 12) % 12];
  text += TwoDigits(time.tm_mday) + " " + std::to_string(time.tm_year + 1900) + " ";
  text += TwoDigits(time.tm_hour) + ":" + TwoDigits(time.tm_min) + ":" + TwoDigits(time.tm_sec);
  return text + suffix;
}

// Wider numbers are not cut: 7 gives "07", 123 stays "123".
std::string TwoDigits(int n) { return (n <= 9 ? "0" : "") + std::to_string(n); }

}  // namespace qitong::transfer

// File times as texts, and the browser-style date text of the upload form.
#include "transfer/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/text.h"
#include "platform/file_system.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// Fills a struct owned by the caller through localtime_r, so calls on several threads do not share
// a result buffer. The outcome depends on the machine's time zone.
std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// tm_year counts from 1900 and tm_mon from 0, so the fields 119, 2 and 5 give "2019-03-05".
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

struct RawTimes {
  std::time_t created, accessed, written;
};

std::optional<RawTimes> ReadTimes(std::string_view path) {
  std::string native = platform::ToNativePath(path);
  struct statx info {};
  // Flags of 0 make statx follow a symbolic link, so the times are those of the file it points to.
  if (statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  RawTimes times{};
  times.written = static_cast<std::time_t>(info.stx_mtime.tv_sec);
  times.accessed = static_cast<std::time_t>(info.stx_atime.tv_sec);
  // statx succeeds even where no birth time is recorded and then leaves this bit clear in
  // stx_mask. Without the test such a file would show a meaningless creation time.
  times.created = (info.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(info.stx_btime.tv_sec)
                                                : times.written;
  return times;
}

}  // namespace

FileTimes FileTimesText(std::string_view path) {
  FileTimes result;
  std::optional<RawTimes> times = ReadTimes(path);
  if (!times) return result;
  std::tm created = LocalTimeOf(times->created);
  std::tm accessed = LocalTimeOf(times->accessed);
  std::tm written = LocalTimeOf(times->written);
  result.ok = true;
  result.created = DateText(created) + " " + TimeText(created);
  std::string accessTime = TimeText(accessed);
  // The separating space stays even when the time is dropped, so a last access at local midnight
  // reads "2019-03-05 " with a blank at the end.
  result.accessed = DateText(accessed) + " " + (accessTime == "00:00:00" ? "" : accessTime);
  result.written = DateText(written) + " " + TimeText(written);
  return result;
}

std::optional<std::tm> FileWriteTime(std::string_view path) {
  std::optional<RawTimes> times = ReadTimes(path);
  if (!times) return std::nullopt;
  return LocalTimeOf(times->written);
}

std::string BrowserDateText(const std::tm& time) {
  static constexpr const char* kDays[] = {"Sun ", "Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat "};
  static constexpr const char* kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                            "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  static const std::string suffix = " GMT+0800 (中国标准时间)"_gbk;
  std::string text;
  // The remainder of a negative number is negative in C++, so 7 is added and the remainder taken
  // again to keep the index inside the table: -1 gives -1, then 6, "Sat ".
  text += kDays[((time.tm_wday % 7) + 7) % 7];
  text += kMonths[((time.tm_mon % 12) + 12) % 12];
  text += TwoDigits(time.tm_mday) + " " + std::to_string(time.tm_year + 1900) + " ";
  text += TwoDigits(time.tm_hour) + ":" + TwoDigits(time.tm_min) + ":" + TwoDigits(time.tm_sec);
  return text + suffix;
}

std::string TwoDigits(int n) { return (n <= 9 ? "0" : "") + std::to_string(n); }

}  // namespace qitong::transfer

// File times as texts, and the browser-style date text of the upload form.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::transfer {

// The three times of a file as local-time texts "yyyy-MM-dd HH:mm:ss". For the last access the
// time part is left empty when it is "00:00:00". The creation time is the birth time where the
// file system records one, else the last-write time.
struct FileTimes {
  bool ok = false;  // false (all texts empty) when the file cannot be examined
  std::string created;
  std::string accessed;
  std::string written;
};
FileTimes FileTimesText(std::string_view path);

// The last-write time of the file as local time; nullopt when it cannot be examined.
std::optional<std::tm> FileWriteTime(std::string_view path);

// "Tue Mar 05 2019 09:07:03 GMT+0800 (中国标准时间)" for that local time, whatever the machine's
// time zone (code page 936).
std::string BrowserDateText(const std::tm& time);

// n in decimal with a leading "0" when n <= 9.
std::string TwoDigits(int n);

}  // namespace qitong::transfer

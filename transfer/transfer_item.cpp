// DownloadItem and UploadItem: the texts the lists show for them, and their local files.
#include "transfer/transfer_item.h"

#include <cmath>
#include <cstdlib>

#include "core/text.h"
#include "platform/codepage.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

DownloadItem WaitingDownload(std::string fileName, std::string listedSize, std::string shareLink,
                             std::string password, std::string saveDir, std::string directLink) {
  DownloadItem item;
  item.FileName = std::move(fileName);
  item.ListedSize = std::move(listedSize);
  item.ShareLink = std::move(shareLink);
  item.Password = std::move(password);
  item.SaveDir = std::move(saveDir);
  item.DirectLink = std::move(directLink);
  return item;
}

std::string WaitingDownloadText() { return "等待下载"_gbk; }
std::string WaitingSizeText() { return "等待计算"_gbk; }
std::string UnknownSizeText() { return "未知"_gbk; }
std::string UploadWaitingText() { return "等待上传"_gbk; }
std::string UploadRunningText() { return "正在上传"_gbk; }
std::string UploadUnknownText() { return "上传异常，未知状态"_gbk; }
std::string UploadCancelledText() { return "上传已取消"_gbk; }
std::string UploadSizeOutOfRangeText(std::int64_t size) {
  return "文件尺寸超出范围("_gbk + std::to_string(size) + ")";
}

std::string SerialText(int serial) { return serial > 0 ? std::to_string(serial) : std::string(); }

std::string SizeText(const DownloadItem& item) {
  if (item.TotalBytes >= 0) return FormatSize(item.TotalBytes);
  if (item.TotalBytes == kSizeNotAnnounced) return UnknownSizeText();
  return item.ListedSize.empty() ? WaitingSizeText() : item.ListedSize;
}

std::string ProgressText(const DownloadItem& item) {
  switch (item.State) {
    case ItemState::kWaiting:
      return WaitingDownloadText();
    case ItemState::kFailed:
      return item.FailureText;
    case ItemState::kDone:
      return "100%";
    case ItemState::kRunning:
    case ItemState::kStopped:
      break;
  }
  if (item.TotalBytes > 0) return PercentText(item.ReceivedBytes, item.TotalBytes);
  if (item.TotalBytes == kSizeNotAnnounced) return FormatSize(item.ReceivedBytes);
  return "0%";
}

std::string UploadStateText(const UploadItem& item) {
  switch (item.State) {
    case ItemState::kWaiting:
      return UploadWaitingText();
    case ItemState::kRunning:
      return UploadRunningText();
    case ItemState::kStopped:
      return UploadCancelledText();
    case ItemState::kDone:
    case ItemState::kFailed:
      break;
  }
  return item.Message;
}

namespace {

// The first byte count whose text, read by `value`, is not below `target`, searched in
// [low, high]; `value` must not decrease.
template <typename Value>
std::int64_t FirstAtLeast(std::int64_t low, std::int64_t high, double target, Value value) {
  while (low < high) {
    std::int64_t middle = low + (high - low) / 2;
    if (value(middle) < target) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The number before `suffix` at the end of `text`; false when the text is not so.
bool NumberBefore(std::string_view text, std::string_view suffix, double& number) {
  if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string digits(text.substr(0, text.size() - suffix.size()));
  if (digits.find_first_not_of("0123456789.-") != std::string::npos) return false;
  char* end = nullptr;
  number = std::strtod(digits.c_str(), &end);
  return end == digits.c_str() + digits.size() && std::isfinite(number);
}

}  // namespace

std::int64_t BytesOfSizeText(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    std::int64_t bytes;
  };
  constexpr std::int64_t kKb = 1024;
  constexpr Unit kUnits[] = {{" KB", kKb},
                             {" MB", kKb * kKb},
                             {" GB", kKb * kKb * kKb},
                             {" TB", kKb * kKb * kKb * kKb},
                             {" B", 1}};
  for (const Unit& unit : kUnits) {
    double number = 0;
    if (!NumberBefore(text, unit.suffix, number)) continue;
    if (unit.bytes == 1) {
      if (number != std::floor(number) || number < -1e15 || number > 1023) return -1;
      return static_cast<std::int64_t>(number);
    }
    if (number < 0 || number > 1025) return -1;
    // FormatSize grows with the byte count within a unit: find the first count written so.
    const std::int64_t low = unit.bytes;
    const std::int64_t high = std::min<std::int64_t>(unit.bytes * 1024 - 1, 1125899906842999LL);
    const std::int64_t found =
        FirstAtLeast(low, high, number, [&unit](std::int64_t n) {
          return std::round(static_cast<double>(n) / static_cast<double>(unit.bytes) * 100.0) /
                 100.0;
        });
    return FormatSize(found) == text ? found : -1;
  }
  return -1;
}

std::int64_t ReceivedOfPercentText(std::string_view text, std::int64_t total) {
  double percent = 0;
  if (total <= 0 || !NumberBefore(text, "%", percent)) return -1;
  if (percent < 0 || percent > 100) return -1;
  const std::int64_t found = FirstAtLeast(0, total, percent, [total](std::int64_t received) {
    return std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0 * 100.0) /
           100.0;
  });
  return PercentText(found, total) == text ? found : -1;
}

std::string SafeLocalFileName(std::string_view fileName) {
  // Walk whole characters: a trail byte may equal "\\" (or "|"), and must not split the name.
  std::size_t start = 0;
  for (std::size_t i = 0; i < fileName.size();) {
    auto byte = static_cast<unsigned char>(fileName[i]);
    if (platform::IsLeadByte(byte) && i + 1 < fileName.size()) {
      i += 2;
      continue;
    }
    if (byte == '/' || byte == '\\') start = i + 1;
    ++i;
  }
  std::string name;
  for (std::size_t i = start; i < fileName.size();) {
    auto byte = static_cast<unsigned char>(fileName[i]);
    if (platform::IsLeadByte(byte) && i + 1 < fileName.size()) {
      name.append(fileName.substr(i, 2));
      i += 2;
      continue;
    }
    if (byte >= 0x20 && byte != 0x7F && !platform::IsLeadByte(byte)) name.push_back(fileName[i]);
    ++i;
  }
  if (name.empty() || name == "." || name == "..") return "未知文件"_gbk;
  return name;
}

std::string LocalFileOf(std::string_view saveDir, std::string_view fileName) {
  std::string path(saveDir);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + SafeLocalFileName(fileName);
}

std::string LocalFileOf(const DownloadItem& item) { return LocalFileOf(item.SaveDir, item.FileName); }

std::string LocalFileOf(const UploadItem& item) {
  return WithTrailingSlash(item.Directory) + item.FileName;
}

}  // namespace qitong::transfer

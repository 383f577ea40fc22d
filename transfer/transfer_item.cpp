// DownloadItem and UploadItem: the texts the lists show for them, and their local files.
#include "transfer/transfer_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text.h"
#include "platform/codepage.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

// Sets only the six texts. The rest keeps the defaults of DownloadItem: kWaiting, size not
// measured, no bytes received, and Id and Serial 0 until the item has them.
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

// A TotalBytes of 0 or more counts as measured, so an empty file goes through FormatSize too. The
// listed text is returned untouched; only ShownSizeText rewrites it.
std::string SizeText(const DownloadItem& item) {
  if (item.TotalBytes >= 0) return FormatSize(item.TotalBytes);
  if (item.TotalBytes == kSizeNotAnnounced) return UnknownSizeText();
  return item.ListedSize.empty() ? WaitingSizeText() : item.ListedSize;
}

std::string ShownSizeText(const DownloadItem& item) {
  if (item.TotalBytes != kSizeNotMeasured || item.ListedSize.empty()) return SizeText(item);
  const std::optional<ListedSizeAmount> listed = ReadListedSize(item.ListedSize);
  if (!listed) return item.ListedSize;
  // The named amount is seldom a whole number of bytes: "1.2 M" is 1,258,291.2 and is rounded to
  // 1,258,291 before it is formatted.
  return FormatSize(std::llround(listed->Bytes()));
}

std::string ShownProgressText(const DownloadItem& item) {
  // ProgressText looks at State alone and would still say "等待下载" for a held item, so this case is
  // taken first.
  if (item.Held && item.State == ItemState::kWaiting) return "已停止"_gbk;
  const std::string figures = RunningFiguresText(item);
  return figures.empty() ? ProgressText(item) : ProgressText(item) + "  " + figures;
}

std::string RunningFiguresText(const DownloadItem& item) {
  // Held may be set while State is still kRunning; the figures are dropped at once then, in step
  // with StatusText. A speed of 0 means none is known yet, and SpeedText is not asked.
  if (item.State != ItemState::kRunning || item.Held || item.Speed <= 0) return {};
  return SpeedText(item.Speed, item.TotalBytes, item.ReceivedBytes);
}

std::string StatusText(const DownloadItem& item) {
  switch (item.State) {
    case ItemState::kWaiting:
      return item.Held ? "已停止"_gbk : "等待"_gbk;
    case ItemState::kRunning:
      return item.Held ? "已停止"_gbk : "正在下载"_gbk;
    case ItemState::kDone:
      return "已完成"_gbk;
    case ItemState::kStopped:
      // An item that is started again stays kStopped until its turn comes, so Queued is what tells
      // it from one that stays stopped. Held wins over Queued.
      return item.Queued && !item.Held ? "排队"_gbk : "已停止"_gbk;
    case ItemState::kFailed:
      // FailureReason is not saved, so an item without it falls back to FailureText.
      return "失败："_gbk + (item.FailureReason.empty() ? item.FailureText : item.FailureReason);
  }
  return {};
}

std::string LinkDeadText(std::string_view reason) {
  std::string text = "下载地址已失效"_gbk;
  if (reason.empty()) return text;
  std::string oneLine(reason);
  // Working byte by byte is sound in code page 936: the second byte of a two-byte character is
  // 0x40 or above and can't be mistaken for a line break. A "\r\n" pair becomes two spaces.
  for (char& byte : oneLine) {
    if (byte == '\r' || byte == '\n') byte = ' ';
  }
  return text + "："_gbk + oneLine;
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
  // Only a positive total is divided by. A total of 0 and one not yet measured both end at "0%"
  // below.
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
  // The answer stays within [low, high], and middle is always below high, so each round shrinks
  // the range and the loop ends. When no value reaches the target the result is simply high, so
  // the callers must check what they get.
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
  // "<=" also turns away a text that is nothing but the suffix.
  if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string digits(text.substr(0, text.size() - suffix.size()));
  // strtod alone would also take leading spaces, exponents, hexadecimal, "inf" and "nan"; this
  // lets only plain decimals through to it.
  if (digits.find_first_not_of("0123456789.-") != std::string::npos) return false;
  char* end = nullptr;
  number = std::strtod(digits.c_str(), &end);
  // strtod stops at the first character that doesn't fit, so "1.2.3" or "1-2" leaves a rest and is
  // refused. A row of digits too long for a double becomes infinite and is refused too.
  return end == digits.c_str() + digits.size() && std::isfinite(number);
}

}  // namespace

std::optional<ListedSizeAmount> ReadListedSize(std::string_view text) {
  const auto trimmed = [](std::string_view part) {
    const std::size_t first = part.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    return part.substr(first, part.find_last_not_of(" \t") - first + 1);
  };
  // An own copy, because strtod needs a terminated string; `unit` below is a view into it.
  const std::string number(trimmed(text));
  std::size_t end = 0;
  // No sign is accepted, so a text such as "-5 K" stops at once with end 0 and names no size.
  while (end < number.size() && ((number[end] >= '0' && number[end] <= '9') || number[end] == '.')) {
    ++end;
  }
  if (end == 0) return std::nullopt;
  ListedSizeAmount amount;
  char* parsedEnd = nullptr;
  const std::string digits = number.substr(0, end);
  amount.Value = std::strtod(digits.c_str(), &parsedEnd);
  if (parsedEnd == digits.c_str() || !std::isfinite(amount.Value)) return std::nullopt;
  const std::size_t point = number.find('.');
  // For "12.5 K", end is 4 and point is 2, which gives 1 decimal. Without a point, find returns
  // npos, which is not below end, and the count is 0.
  amount.Decimals = point < end ? static_cast<int>(end - point - 1) : 0;
  const std::string_view unit = trimmed(std::string_view(number).substr(end));
  // Clearing bit 0x20 folds ASCII lower case into upper case. Only the first letter of the unit
  // counts, so "k", "K" and "KB" are the same, and a bare number is taken as bytes.
  switch (unit.empty() ? 'B' : (unit[0] & ~0x20)) {
    case 'B':
      amount.UnitBytes = 1;
      break;
    case 'K':
      amount.UnitBytes = 1024.0;
      break;
    case 'M':
      amount.UnitBytes = 1024.0 * 1024;
      break;
    case 'G':
      amount.UnitBytes = 1024.0 * 1024 * 1024;
      break;
    case 'T':
      amount.UnitBytes = 1024.0 * 1024 * 1024 * 1024;
      break;
    default:
      return std::nullopt;
  }
  return amount;
}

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
  // Each suffix begins with a space, so " B" does not match the end of "12 KB", and at most one
  // unit fits a text.
  for (const Unit& unit : kUnits) {
    double number = 0;
    if (!NumberBefore(text, unit.suffix, number)) continue;
    if (unit.bytes == 1) {
      // Plain bytes need no search: a whole number up to 1023 is returned as it is, while "1.5 B"
      // and "1024 B" give -1. The lower bound keeps the cast within range.
      if (number != std::floor(number) || number < -1e15 || number > 1023) return -1;
      return static_cast<std::int64_t>(number);
    }
    // Rounding to two decimals can lift a count just under the next unit to 1024, so the limit
    // lies a little above that.
    if (number < 0 || number > 1025) return -1;
    // FormatSize grows with the byte count within a unit: find the first count written so.
    const std::int64_t low = unit.bytes;
    const std::int64_t high = std::min<std::int64_t>(unit.bytes * 1024 - 1, 1125899906842999LL);
    // Many counts share one text, and the search settles on the smallest: for "2 KB" it ends at
    // 2,043, the first count whose quotient rounds to 2.00. The rounding here has to agree with
    // the one in FormatSize.
    const std::int64_t found = FirstAtLeast(low, high, number, [&unit](std::int64_t n) {
      return std::round(static_cast<double>(n) / static_cast<double>(unit.bytes) * 100.0) / 100.0;
    });
    // The search gives a count even when none fits, such as `low` for a number below 1, so writing
    // it back decides.
    return FormatSize(found) == text ? found : -1;
  }
  return -1;
}

std::int64_t ReceivedOfPercentText(std::string_view text, std::int64_t total) {
  double percent = 0;
  if (total <= 0 || !NumberBefore(text, "%", percent)) return -1;
  if (percent < 0 || percent > 100) return -1;
  // For "45.5%" of 1,000 bytes this ends at 455. With a large total many counts share a
  // percentage, and the smallest is taken. PercentText then confirms the result, as FormatSize
  // does in BytesOfSizeText.
  const std::int64_t found = FirstAtLeast(0, total, percent, [total](std::int64_t received) {
    return std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0 * 100.0) /
           100.0;
  });
  return PercentText(found, total) == text ? found : -1;
}

namespace {

// The length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// `name` cut to at most `limit` bytes at a character boundary, keeping its extension (the part
// from the last "." on) when the extension itself is short enough to leave room for a stem.
std::string ShortenUtf8Name(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  // The extension, dot included, may take up to half of the limit. A name whose only dot comes
  // first, like ".profile", counts as all stem.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= limit / 2) {
    extension = name.substr(dot);
  }
  const std::string stem = name.substr(0, name.size() - extension.size());
  std::string cut;
  for (std::size_t i = 0; i < stem.size();) {
    // The lead byte may announce more bytes than the stem still has; min keeps the step inside it.
    const std::size_t length =
        std::min(Utf8Length(static_cast<unsigned char>(stem[i])), stem.size() - i);
    // Stops before the first character that doesn't fit whole. With a limit of 10, "文件名.txt" (13
    // bytes) keeps two characters of 3 bytes and the 4 of the extension: "文件.txt".
    if (cut.size() + length + extension.size() > limit) break;
    cut.append(stem, i, length);
    i += length;
  }
  return cut + extension;
}

}  // namespace

std::string LocalFileNameUtf8(std::string_view fileName, std::size_t limit) {
  // The name as the file system will hold it: converted first, so that the rule below sees the
  // very bytes the converter makes (a broken character becomes "?" and the byte after it stands
  // on its own, separator or control character included).
  const std::string converted = core::GbkToUtf8(fileName);
  std::size_t start = converted.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  std::string name;
  for (std::size_t i = start; i < converted.size(); ++i) {
    const auto byte = static_cast<unsigned char>(converted[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < converted.size() &&
        static_cast<unsigned char>(converted[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    name.push_back(converted[i]);
  }
  // Tested after the control characters are gone, since removing one from between two dots can
  // leave "..". A name that ends with a separator arrives here empty.
  if (name.empty() || name == "." || name == "..") name = core::GbkToUtf8("未知文件"_gbk);
  return ShortenUtf8Name(name, limit);
}

std::string NumberedFileName(const std::string& utf8Name, int number, std::size_t limit) {
  std::string stem = utf8Name;
  std::string extension;
  const std::size_t dot = utf8Name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = utf8Name.substr(0, dot);
    extension = utf8Name.substr(dot);
  }
  const std::string tail = " (" + std::to_string(number) + ")" + extension;
  // The number and the extension are kept whole and the stem gives way: "report.pdf" with 2 has
  // the tail " (2).pdf" of 8 bytes, which leaves the stem 247 of 255.
  return ShortenUtf8Name(stem, limit > tail.size() ? limit - tail.size() : 1) + tail;
}

std::string SafeLocalFileName(std::string_view fileName) {
  return core::Utf8ToGbk(LocalFileNameUtf8(fileName));
}

std::string LocalFileOf(std::string_view saveDir, std::string_view fileName) {
  std::string path(saveDir);
  // An empty saveDir gets no "/", which would turn a bare file name into a path at the root.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + SafeLocalFileName(fileName);
}

std::string LocalFileOf(const DownloadItem& item) {
  return LocalFileOf(item.SaveDir, item.FileName);
}

std::string LocalFileOf(const UploadItem& item) {
  // The name goes in unchanged, unlike a download's: it has to match a file that is already on the
  // disk.
  return WithTrailingSlash(item.Directory) + item.FileName;
}

}  // namespace qitong::transfer

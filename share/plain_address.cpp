// Naming plain download addresses: Content-Disposition, the address itself, the clock.
#include "share/plain_address.h"

#include <chrono>
#include <cstdio>

#include "core/text.h"
#include "net/curl_transfer.h"
#include "platform/codepage.h"

namespace qitong::share {

using core::literals::operator""_gbk;

namespace {

// Only the head is wanted, so a server that does not answer soon is not worth waiting for.
constexpr int kHeadTimeoutMs = 15000;

// Seconds from 1970-01-01 00:00:00 to the system's epoch of names, 1970-01-01 08:00:00.
constexpr long long kNameEpochOffsetSeconds = 8 * 3600;

bool HasHighBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

std::string FileNameFromHeaderBlock(std::string_view headerBlock) {
  std::string name = core::TextBetween(headerBlock, "filename=\"", "\"");
  // Servers today send UTF-8 names; a name that is not UTF-8 is taken as code-936 bytes, as a
  // code-936 client reads raw header bytes.
  if (HasHighBytes(name) && platform::IsWellFormedUtf8(name)) return core::Utf8ToGbk(name);
  return name;
}

std::string FileNameFromHeaders(const std::string& url) {
  net::TransferRequest request;
  request.url = url;
  // File servers of other sites may serve plain HTTP (docs/transport.md).
  request.mayLeaveHttps = true;
  request.verb = "GET";
  request.followRedirects = true;
  request.connectTimeoutMs = kHeadTimeoutMs;
  request.stallTimeoutMs = kHeadTimeoutMs;
  request.headersOnly = true;
  net::TransferResult result = net::PerformTransfer(request);
  if (result.head.status == 0) return {};
  return FileNameFromHeaderBlock(result.head.HeaderBlock(true));
}

std::string LastUrlSegment(std::string_view url) {
  // "/" is never the second byte of a two-byte character, so a byte split is safe.
  std::string_view rest = url;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return {};
  size_t slash = rest.rfind('/');
  return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string TimestampTextAt(const std::tm& localTime, int milliseconds) {
  std::tm copy = localTime;
  // timegm reads the fields as they stand, without any time zone: the difference of two local
  // wall-clock times.
  long long seconds = static_cast<long long>(timegm(&copy)) - kNameEpochOffsetSeconds;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%lld%03d", seconds, milliseconds % 1000);
  std::string text = buffer;
  if (text.size() < 13) text.append(13 - text.size(), '0');
  return text;
}

std::string TimestampText() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  if (milliseconds < 0) milliseconds += 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return TimestampTextAt(local, milliseconds);
}

std::string PlainAddressName(std::string_view line, std::string_view headerName,
                             std::string_view timestamp) {
  const std::string unknown = "未知文件"_gbk + std::string(timestamp);
  std::string name(headerName);
  if (name.empty()) name = core::TextBetween(line, "/", "?");
  if (name.empty()) name = LastUrlSegment(line);
  if (name.empty()) name = unknown;
  if (core::FindText(name, "/") > 0) {
    name = core::TextAfterLast(name, "/");
    if (name.empty()) name = unknown;
  }
  return name;
}

}  // namespace qitong::share

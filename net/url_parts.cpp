// Host, port and path of a URL.
#include "net/url_parts.h"

#include <cctype>

#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::net {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

// ASCII letters of one-byte characters in lower case; two-byte characters stay as they are.
std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (std::size_t pos = 0; pos < result.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(result[pos]);
    if (platform::IsLeadByte(byte)) {
      ++pos;
    } else if (byte >= 'A' && byte <= 'Z') {
      result[pos] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return result;
}

bool StartsWithHttps(std::string_view lower) { return lower.substr(0, kHttps.size()) == kHttps; }

}  // namespace

std::string HostOfUrl(std::string_view url, bool keepPort) {
  std::string lower = LowerAscii(url);
  if (lower.empty() || lower.back() != '/') lower += '/';
  std::string_view marker = kHttp;
  if (StartsWithHttps(lower)) {
    marker = kHttps;
  } else if (core::FindText(lower, kHttp) == 0) {
    lower.insert(0, kHttp);
  }
  std::string host = core::TextBetween(lower, marker, "/");
  if (!keepPort) {
    const auto colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
  }
  return host;
}

int PortOfUrl(std::string_view url) {
  const std::string host = HostOfUrl(url, true);
  const auto colon = host.rfind(':');
  if (colon != std::string::npos) {
    // The leading decimal digits after the last ":"; 0 when there are none.
    long value = 0;
    for (std::size_t pos = colon + 1;
         pos < host.size() && std::isdigit(static_cast<unsigned char>(host[pos])); ++pos) {
      value = value * 10 + (host[pos] - '0');
      if (value > 65535) return 0;
    }
    return static_cast<int>(value);
  }
  return LowerAscii(url.substr(0, 5)) == "https" ? 443 : 80;
}

std::string PathOfUrl(std::string_view url) {
  // The host is searched after the scheme marker: searched from the start, a short host such as
  // "tp" would be found inside "http" itself.
  const std::string lower = LowerAscii(url);
  int from = 1;
  if (StartsWithHttps(lower)) {
    from = static_cast<int>(kHttps.size()) + 1;
  } else if (const int at = core::FindText(lower, kHttp); at != 0) {
    from = at + static_cast<int>(kHttp.size());
  }
  const std::string host = HostOfUrl(url, false);
  const int hostAt = core::FindText(url, host, from, true);
  if (hostAt == 0) return "/";
  const int slash = core::FindText(url, "/", hostAt);
  if (slash == 0) return "/";
  return std::string(url.substr(static_cast<std::size_t>(slash - 1)));
}

}  // namespace qitong::net

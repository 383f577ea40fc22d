// InetRequest: the agent, header text, cookie line and body rules of the second request routine,
// over the libcurl wrapper.
#include "net/inet_request.h"

#include "core/text.h"
#include "net/cookies.h"
#include "net/curl_transfer.h"
#include "net/headers.h"
#include "net/http_method.h"
#include "net/spaces.h"
#include "net/url_parts.h"
#include "net/web_request.h"
#include "net/wire_format.h"

namespace qitong::net {
namespace {

bool Contains(std::string_view text, std::string_view marker) {
  return core::FindText(text, marker) != 0;
}

bool IsHttpsUrl(std::string_view url) {
  static constexpr std::string_view kHttps = "https://";
  if (url.size() < kHttps.size()) return false;
  for (std::size_t i = 0; i < kHttps.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kHttps[i]) return false;
  }
  return true;
}

// The agent named by the caller's header text, or the default agent.
std::string AgentOf(const std::string& headers) {
  if (core::FindText(headers, "User-Agent:", 1, true) == 0) return kDefaultUserAgent;
  std::string agent = TrimSpaces(core::TextBetween(headers + "\r\n", "User-Agent:", "\r\n"));
  if (!agent.empty()) return agent;
  // The line is written in another letter case, or its value is empty: take the value of that
  // line itself. (The value after the first ":" of the whole text is that value only when the
  // line is the only one; with more lines it would carry line breaks into the agent.)
  for (const auto& line : SplitHeaderLines(headers)) {
    if (SameHeaderName(HeaderName(line), "User-Agent")) return HeaderValue(line);
  }
  return {};
}

// The URL the connection is made to, rebuilt from its parts as the connection step sees it.
std::string ConnectionUrl(const std::string& url, bool https) {
  const int port = PortOfUrl(url);
  std::string result = https ? "https://" : "http://";
  result += HostOfUrl(url, false);
  if (port != (https ? 443 : 80)) result += ":" + std::to_string(port);
  result += PathOfUrl(url);
  return result;
}

}  // namespace

std::string InetProxyList(const std::string& url, const std::string& proxy) {
  if (proxy.empty()) return {};
  return IsHttpsUrl(url) ? proxy : "http=" + proxy;
}

std::string ProxyForScheme(const std::string& proxyList, bool https) {
  const std::string wanted = https ? "https" : "http";
  std::string bare;
  std::size_t pos = 0;
  while (pos < proxyList.size()) {
    const auto end = proxyList.find_first_of(" ;", pos);
    const std::string entry =
        proxyList.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? proxyList.size() : end + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      if (bare.empty()) bare = entry;
    } else if (SameHeaderName(entry.substr(0, equals), wanted)) {
      return entry.substr(equals + 1);
    }
  }
  return bare;
}

namespace {

// A body that is read while it is sent (InetRequestStreamed).
struct StreamedBody {
  const std::function<std::size_t(char*, std::size_t)>* source = nullptr;
  std::int64_t size = 0;
};

std::string InetExchange(const std::string& url, int method, const std::string& body,
                         std::string* cookies, std::string* cookiesOut, std::string* headers,
                         std::string* responseHeaders, bool noRedirect, std::string* bodyBytes,
                         const std::string& proxy, bool mergeCookies, const StreamedBody* streamed,
                         TransferError* failure = nullptr) {
  const std::string verb = MethodVerb(method);
  const bool https = IsHttpsUrl(url);
  // Without a host there is nothing to connect to: nothing is sent and nothing changed.
  if (HostOfUrl(url, false).empty()) {
    if (failure != nullptr) *failure = TransferError::kBadUrl;
    return {};
  }

  std::string scratchCookiesOut;
  std::string scratchHeaders;
  std::string scratchResponseHeaders;
  std::string scratchBodyBytes;
  std::string& cookiesOutRef = cookiesOut ? *cookiesOut : scratchCookiesOut;
  std::string& headerText = headers ? *headers : scratchHeaders;
  std::string& responseHeadersRef = responseHeaders ? *responseHeaders : scratchResponseHeaders;
  std::string& bodyBytesRef = bodyBytes ? *bodyBytes : scratchBodyBytes;

  const std::string agent = AgentOf(headerText);

  if (headerText.empty()) {
    headerText = "Accept: */*";
  } else if (!Contains(headerText, "Accept:")) {
    headerText += "\r\nAccept: */*";
  }
  if (!Contains(headerText, "Referer:")) headerText += "\r\nReferer: " + url;
  if (!Contains(headerText, "Accept-Language:")) headerText += "\r\nAccept-Language: zh-cn";
  if (method == 1 && !Contains(headerText, "Content-Type:")) {
    headerText += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
  if (cookies && !cookies->empty()) {
    headerText += Contains(*cookies, "Cookie:") ? "\r\n" + *cookies : "\r\nCookie: " + *cookies;
  }

  TransferRequest request;
  request.url = ConnectionUrl(url, https);
  request.verb = verb;
  request.followRedirects = !noRedirect;
  request.proxy = ProxyForScheme(InetProxyList(url, proxy), https);
  request.connectTimeoutMs = kInetConnectTimeoutSeconds * 1000;
  request.stallTimeoutMs = kInetStallTimeoutSeconds * 1000;
  // The session carries the agent; the caller's own user-agent line is that same agent.
  request.headers.push_back({"User-Agent", agent});
  for (const auto& line : SplitHeaderLines(headerText)) {
    if (line.empty()) continue;
    const std::string name = HeaderName(line);
    if (SameHeaderName(name, "User-Agent")) continue;
    request.headers.push_back({name, HeaderValue(line)});
  }
  if (verb != "GET" && streamed != nullptr) {
    request.bodySource = *streamed->source;
    request.bodySize = streamed->size;
  } else if (verb != "GET") {
    if (bodyBytesRef.empty()) bodyBytesRef = body;  // text is code page 936 already
    request.body = bodyBytesRef;
  }

  const TransferResult result = PerformTransfer(request);
  if (failure != nullptr) *failure = result.error;
  std::string answer;
  if (result.Ok()) {
    answer = result.body;
    responseHeadersRef = result.head.HeaderBlock(true);
  } else {
    responseHeadersRef.clear();
  }

  // A redirect to another host brings no cookie: the session stays the account host's.
  cookiesOutRef = CookiesOfAnswer(request.url, result.head.effectiveUrl, responseHeadersRef);
  if (mergeCookies && cookies) {
    std::string collected = cookiesOutRef;
    cookiesOutRef = MergeCookies(*cookies, collected);
  }
  return answer;
}

}  // namespace

std::string InetRequest(const std::string& url, int method, const std::string& body,
                        std::string* cookies, std::string* cookiesOut, std::string* headers,
                        std::string* responseHeaders, bool noRedirect, std::string* bodyBytes,
                        const std::string& proxy, bool mergeCookies, TransferError* failure) {
  return InetExchange(url, method, body, cookies, cookiesOut, headers, responseHeaders, noRedirect,
                      bodyBytes, proxy, mergeCookies, nullptr, failure);
}

std::string InetRequestStreamed(const std::string& url, int method,
                                const std::function<std::size_t(char*, std::size_t)>& bodySource,
                                std::int64_t bodySize, std::string* cookies,
                                std::string* cookiesOut, std::string* headers,
                                std::string* responseHeaders, bool noRedirect,
                                const std::string& proxy, bool mergeCookies,
                                TransferError* failure) {
  const StreamedBody streamed{&bodySource, bodySize};
  return InetExchange(url, method, {}, cookies, cookiesOut, headers, responseHeaders, noRedirect,
                      nullptr, proxy, mergeCookies, &streamed, failure);
}

}  // namespace qitong::net

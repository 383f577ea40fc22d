// WebRequest: default header lines, cookie handling and timeouts over the libcurl wrapper.
#include "net/web_request.h"

#include <algorithm>
#include <climits>

#include "core/text.h"
#include "net/cookies.h"
#include "net/headers.h"
#include "net/http_method.h"
#include "platform/process_secrets.h"

namespace qitong::net {

// The values are treated differently: a resolve time of 0 or less is stored as 0, while such a
// connect, send or receive time leaves the present value in place, including one set by an earlier
// call.
void RequestObject::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  resolveMs_ = std::max(resolveMs, 0);
  if (connectMs > 0) connectMs_ = connectMs;
  if (sendMs > 0) sendMs_ = sendMs;
  if (receiveMs > 0) receiveMs_ = receiveMs;
}

// The sum is taken in long long because two large int values could overflow, then capped at
// INT_MAX. A new object gives 0 + 60000 = 60000 ms.
int RequestObject::ConnectTimeoutMs() const {
  const long long total = static_cast<long long>(resolveMs_) + connectMs_;
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}

int RequestObject::StallTimeoutMs() const { return std::max(sendMs_, receiveMs_); }

namespace {

// FindText counts positions from 1, so 0 means the marker is absent.
bool Contains(std::string_view text, std::string_view marker) {
  return core::FindText(text, marker) != 0;
}

// Adds the default lines the caller's header text lacks, in their fixed order.
void AddDefaultLines(std::string& headers, const std::string& url, bool post) {
  // The first line gets no leading CR LF. After this step the text is never empty, so each later
  // default can start with one.
  if (headers.empty()) {
    headers = "Accept: */*";
  } else if (!Contains(headers, "Accept:")) {
    headers += "\r\nAccept: */*";
  }
  if (!Contains(headers, "Referer:")) headers += "\r\nReferer: " + url;
  if (!Contains(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!Contains(headers, "User-Agent:"))
    headers += std::string("\r\nUser-Agent: ") + kDefaultUserAgent;
  if (post) {
    // Renaming comes before the test so that a caller's lower-case line counts as present and no
    // second content type is added.
    headers = core::ReplaceText(headers, "content-type", "Content-Type");
    if (!Contains(headers, "Content-Type:")) {
      headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
  }
}

}  // namespace

std::string WebRequest(const std::string& url, int method, const std::string& body,
                       std::string* cookies, std::string* cookiesOut, std::string* headers,
                       std::string* responseHeaders, int* status, bool noRedirect,
                       const std::string& bodyBytes, const std::string& proxy, int timeoutSeconds,
                       const std::string& proxyUser, const std::string& proxyPassword,
                       int proxyAuthMode, RequestObject* requestObject, bool mergeCookies,
                       TransferError* failure, std::string* answeredFrom) {
  std::string scratchCookiesOut;
  std::string scratchHeaders;
  std::string scratchResponseHeaders;
  int scratchStatus = 0;
  std::string& cookiesOutRef = cookiesOut ? *cookiesOut : scratchCookiesOut;
  std::string& headerText = headers ? *headers : scratchHeaders;
  std::string& responseHeadersRef = responseHeaders ? *responseHeaders : scratchResponseHeaders;
  int& statusRef = status ? *status : scratchStatus;

  const std::string verb = MethodVerb(method);
  RequestObject localObject;
  RequestObject& object = requestObject ? *requestObject : localObject;

  if (timeoutSeconds != kKeepObjectTimeouts) {
    const int seconds =
        timeoutSeconds >= 1 ? std::min(timeoutSeconds, INT_MAX / 1000) : kDefaultTimeoutSeconds;
    const int ms = seconds * 1000;
    object.SetTimeouts(ms, ms, ms, ms);
  }

  TransferRequest request;
  request.url = url;
  request.verb = verb;
  request.followRedirects = !noRedirect;
  request.proxy = proxy;
  if (!proxy.empty() && !proxyUser.empty() && proxyAuthMode == 1) {
    request.proxyUser = proxyUser;
    request.proxyPassword = proxyPassword;
  }
  request.connectTimeoutMs = object.ConnectTimeoutMs();
  request.stallTimeoutMs = object.StallTimeoutMs();

  AddDefaultLines(headerText, url, method == 1);
  if (cookies) request.headers.push_back({"Cookie", *cookies});
  for (const auto& line : SplitHeaderLines(headerText)) {
    if (line.empty()) continue;
    request.headers.push_back({HeaderName(line), HeaderValue(line)});
  }

  if (!bodyBytes.empty()) {
    request.body = bodyBytes;
  } else if (!body.empty()) {
    request.body = core::GbkToUtf8(body);
  }

  // A form may carry a password (the login): the copy made for the wire goes with the call.
  std::string* const sentBody = request.body ? &*request.body : nullptr;
  const TransferResult result = object.Transfer().Perform(request);
  if (sentBody != nullptr) platform::WipeSecret(*sentBody);
  if (failure != nullptr) *failure = result.error;
  if (answeredFrom != nullptr) *answeredFrom = result.Ok() ? result.head.effectiveUrl : "";
  std::string answer;
  if (result.Ok()) {
    answer = result.body;
    responseHeadersRef = result.head.HeaderBlock(false);
    statusRef = result.head.status;
  } else {
    responseHeadersRef.clear();
    statusRef = 0;
  }

  // A redirect to another host brings no cookie: the session stays the account host's.
  cookiesOutRef = CookiesOfAnswer(request.url, result.head.effectiveUrl, responseHeadersRef);
  if (mergeCookies && cookies) {
    std::string collected = cookiesOutRef;
    cookiesOutRef = MergeCookies(*cookies, collected);
  }
  return answer;
}

}  // namespace qitong::net

// WebRequest: one blocking HTTP(S) request with the system's default header lines and cookie
// model, returning the answer body; RequestObject, a request handle that callers may reuse.
#pragma once

#include <string>

#include "net/curl_transfer.h"

namespace qitong::net {

// The user agent sent when the caller's header text has no "User-Agent:" line.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// Timeout in seconds of every phase when `timeoutSeconds` is 0 or below (but not -1).
inline constexpr int kDefaultTimeoutSeconds = 15;
// `timeoutSeconds` value that keeps the request object's own timeouts.
inline constexpr int kKeepObjectTimeouts = -1;

// A request handle whose connections and timeouts last beyond one call. A new object has the
// timeouts resolve: no limit of its own (counts into connect), connect 60 s, send 30 s,
// receive 30 s. Thread rules: one call at a time uses an object; it may move between threads.
class RequestObject {
 public:
  RequestObject() = default;
  RequestObject(const RequestObject&) = delete;
  RequestObject& operator=(const RequestObject&) = delete;

  // Timeouts in milliseconds, kept until changed. Name resolution and connecting together are
  // bounded by resolveMs + connectMs (resolveMs <= 0: connectMs alone); once connected, the
  // longest time without progress is the larger of sendMs and receiveMs. A value <= 0 of
  // connectMs, sendMs or receiveMs keeps that timeout's default.
  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);

  int ConnectTimeoutMs() const;
  int StallTimeoutMs() const;
  CurlTransfer& Transfer() { return transfer_; }

 private:
  CurlTransfer transfer_;
  int resolveMs_ = 0;
  int connectMs_ = 60000;
  int sendMs_ = 30000;
  int receiveMs_ = 30000;
};

// One blocking request. Texts are code page 936; bytes are raw. Returns the complete answer
// body (at most kMaxMemoryBodyBytes); empty bytes on any failure, which is never reported
// otherwise (no message, no exception). Absent pointer parameters are written to scratch values;
// `cookies` absent (nullptr) differs from an empty text.
//
//  1 url             required.
//  2 method          method index (net/http_method.h); other values give "GET".
//  3 body            text, sent UTF-8 encoded when `bodyBytes` is empty.
//  4 cookies         in-out. Given (even empty): sent as the "Cookie" header, and after the call
//                    it holds MergeCookies(cookies, answer's cookies) when `mergeCookies`.
//                    Absent: no "Cookie" header, no merging. The answer's cookies are
//                    CookiesOfAnswer (net/cookies.h): none when a redirect led to another host.
//  5 cookiesOut      out: the answer's cookies (see 4), or the merged text.
//  6 headers         in-out header text; the default lines are added in this order unless
//                    present: "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
//                    "User-Agent: " + kDefaultUserAgent, and for a POST (every lower-case
//                    "content-type" first becomes "Content-Type") "Content-Type:
//                    application/x-www-form-urlencoded". It holds the text as sent afterwards.
//  7 responseHeaders out: the final answer's header block without status line (each line
//                    followed by CR LF, then one more CR LF); empty on failure.
//  8 status          out: the final answer's HTTP status; 0 on failure.
//  9 noRedirect      true: a redirect answer is returned as it is, not followed.
// 10 bodyBytes       raw body bytes; when not empty they are sent instead of `body`.
// 11 proxy           "host:port" of an HTTP proxy; empty: direct connection.
// 12 timeoutSeconds  1 or more: that many seconds for every phase; 0 or below: 15 s; -1: the
//                    request object's timeouts stay.
// 13 proxyUser       with `proxy` and proxyAuthMode 1: Basic proxy authorisation ...
// 14 proxyPassword   ... with user and password as code-936 bytes.
// 15 proxyAuthMode   1: Basic; other values: no proxy authorisation.
// 16 requestObject   reused handle (the caller keeps it); absent: a new one for this call.
// 17 mergeCookies    see 4.
// 18 failure         out: why the call failed (TransferError of net/curl_transfer.h), kNone when
//                    an answer came, whatever its status; for front ends that say why the
//                    service could not be reached.
// 19 answeredFrom    out: the address the final answer came from (after redirects), as
//                    libcurl gives it; empty on failure.
//
// Redirects (at most kMaxRedirects) are followed unless `noRedirect`; headers, cookies and
// status are those of the final answer. Certificates are always verified. Thread-safe: any
// number of calls may run at once on different threads (each with its own requestObject). The
// calling thread's abort token (net/abort_token.h) ends the call early, as a failure.
std::string WebRequest(const std::string& url, int method = 0, const std::string& body = {},
                       std::string* cookies = nullptr, std::string* cookiesOut = nullptr,
                       std::string* headers = nullptr, std::string* responseHeaders = nullptr,
                       int* status = nullptr, bool noRedirect = false,
                       const std::string& bodyBytes = {}, const std::string& proxy = {},
                       int timeoutSeconds = 0, const std::string& proxyUser = {},
                       const std::string& proxyPassword = {}, int proxyAuthMode = 1,
                       RequestObject* requestObject = nullptr, bool mergeCookies = true,
                       TransferError* failure = nullptr, std::string* answeredFrom = nullptr);

}  // namespace qitong::net

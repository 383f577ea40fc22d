// InetRequest: the second blocking request routine, with its own agent, cookie-line and body
// rules (code-page-936 body, header text carrying the cookie, answer headers with status line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "net/curl_transfer.h"  // TransferError

namespace qitong::net {

// Bounds that keep a call from waiting forever: set-up (name resolution, TCP, TLS) and the
// longest time without a byte moving once connected.
inline constexpr int kInetConnectTimeoutSeconds = 30;
inline constexpr int kInetStallTimeoutSeconds = 120;

// One blocking request. Texts are code page 936; bytes are raw. Returns the answer body (at most
// kMaxMemoryBodyBytes); empty bytes on any failure, which is never reported otherwise. Absent
// pointer parameters are written to scratch values; `cookies` absent differs from empty.
//
//  1 url             required; https when it starts with "https://" (any case).
//  2 method          method index (net/http_method.h); other values give "GET".
//  3 body            text; its code-936 bytes are the body when `bodyBytes` is empty.
//  4 cookies         in-out. Given: no cookies are stored or added by the transport itself; a
//                    non-empty text is appended to the header text as "\r\nCookie: " + cookies
//                    (or "\r\n" + cookies when it already holds "Cookie:"); after the call it
//                    holds the merged text when `mergeCookies`. The answer's cookies are
//                    CookiesOfAnswer (net/cookies.h): none when a redirect led to another host.
//  5 cookiesOut      out: the answer's cookies (see 4), or the merged text.
//  6 headers         in-out header text. The agent is the value of its "User-Agent:" line (else
//                    kDefaultUserAgent) and is sent as the one "User-Agent" header. Added unless
//                    present: "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", for a
//                    POST "Content-Type: application/x-www-form-urlencoded"; then the cookie
//                    line. It holds the text as sent afterwards.
//  7 responseHeaders out: the final answer's status line and header lines, each followed by
//                    CR LF, then one more CR LF; empty on failure.
//  8 noRedirect      true: a redirect answer is returned as it is.
//  9 bodyBytes       in-out. For every method but "GET": when empty it becomes the bytes of
//                    `body`; it is the body sent. A "GET" sends no body.
// 10 proxy           "host:port" of an HTTP proxy, used for http URLs (as "http=" + proxy) and
//                    for https URLs; empty: direct connection.
// 11 mergeCookies    true: merge as above.
// 12 failure         out: why the call failed (TransferError of net/curl_transfer.h), kNone when
//                    an answer came, whatever its status.
//
// Redirects (at most kMaxRedirects) are followed unless `noRedirect`. Certificates are always
// verified. Thread-safe; the calling thread's abort token (net/abort_token.h) ends it early.
std::string InetRequest(const std::string& url, int method = 0, const std::string& body = {},
                        std::string* cookies = nullptr, std::string* cookiesOut = nullptr,
                        std::string* headers = nullptr, std::string* responseHeaders = nullptr,
                        bool noRedirect = false, std::string* bodyBytes = nullptr,
                        const std::string& proxy = {}, bool mergeCookies = true,
                        TransferError* failure = nullptr);

// A body read while it is sent (net/curl_transfer.h: bodySource, bodySize) instead of held in
// memory, for large uploads: otherwise exactly InetRequest with `method` (a method other than
// "GET"), the same agent, header text, default lines, cookie line, redirect and proxy rules, and
// the same results. `bodyBytes` of InetRequest does not apply. `failure`, when given, receives
// why no answer came (kNone when one did), for the text that tells the user.
std::string InetRequestStreamed(const std::string& url, int method,
                                const std::function<std::size_t(char*, std::size_t)>& bodySource,
                                std::int64_t bodySize, std::string* cookies = nullptr,
                                std::string* cookiesOut = nullptr, std::string* headers = nullptr,
                                std::string* responseHeaders = nullptr, bool noRedirect = false,
                                const std::string& proxy = {}, bool mergeCookies = true,
                                TransferError* failure = nullptr);

// The proxy list the request hands to its session for `url`: "http=" + proxy for a plain http
// URL, `proxy` unchanged for https; empty when `proxy` is empty.
std::string InetProxyList(const std::string& url, const std::string& proxy);

// The proxy that a proxy list names for a URL of the given kind: an entry "scheme=host:port"
// whose scheme matches ("http" or "https"), else the first entry without "scheme=", else empty
// text (direct). Entries are separated by spaces or ";".
std::string ProxyForScheme(const std::string& proxyList, bool https);

}  // namespace qitong::net

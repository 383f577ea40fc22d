// One HTTP(S) exchange over a libcurl easy handle: the only place where the client uses libcurl.
// WebRequest, InetRequest and the file download are built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qitong::net {

class AbortToken;

// Largest answer body kept in memory; a longer answer is refused (TransferError::kTooLarge).
inline constexpr std::int64_t kMaxMemoryBodyBytes = 64LL * 1024 * 1024;
// Largest header block of one answer: the status line plus every header line with its CR LF
// (not the blank line that ends the block). One byte more ends the exchange as kProtocol. It
// stays below libcurl's own limits (7.88: 300 KiB of headers in all, counted over every hop of
// an exchange, and 100 KiB for one line), so that this limit, not libcurl's, decides a block of
// ordinary lines; a single line past 100 KiB is refused by libcurl itself, as kNetwork or kOther.
inline constexpr std::size_t kMaxHeaderBlockBytes = 256 * 1024;
// Most redirects followed in one exchange; one more ends it with kTooManyRedirects.
inline constexpr int kMaxRedirects = 10;

// One request header line as sent: "Name: value" ("Name:" when the value is empty).
struct HeaderField {
  std::string name;
  std::string value;
};

// The status line and header lines of the final answer (of the last hop when redirects were
// followed). Lines are raw bytes as received, without their CR LF.
struct ResponseHead {
  int status = 0;                        // 0: no answer
  std::string statusLine;                // "HTTP/1.1 200 OK"
  std::vector<std::string> headerLines;  // "Name: value", in order
  std::int64_t contentLength = -1;       // -1 when the answer announces none
  std::string effectiveUrl;              // URL of the final hop

  // Value of the first header of that name (ASCII case ignored), trimmed; nullopt when absent.
  std::optional<std::string> Header(std::string_view name) const;
  // The header block: (status line and CR LF when `withStatusLine`), every header line followed
  // by CR LF, then one more CR LF. Empty text when there was no answer.
  std::string HeaderBlock(bool withStatusLine) const;
};

enum class TransferError {
  kNone,
  kBadUrl,            // the URL could not be used
  kResolve,           // host name not found
  kConnect,           // connection refused or not made in time
  kCertificate,       // the server's certificate is not trusted, or not for this host
  kTls,               // the TLS handshake failed otherwise (not TLS at all, no common cipher)
  kTimeout,           // set-up took too long, or nothing moved for the stall time
  kTooManyRedirects,  // more than kMaxRedirects
  kTooLarge,          // the body passed the in-memory cap
  kAborted,           // the abort token was pulled
  kStopped,           // onHead or onBody asked to stop
  kProtocol,          // malformed answer (bad status line, header too large, ...)
  kNetwork,           // send or receive failed, connection reset, answer cut short
  kUnsafeRedirect,    // a redirect not followed: https to http, or a body to another origin
  kOther,
};

// Short English name of an error kind, for logs and the command line ("tls", "timeout", ...).
const char* TransferErrorName(TransferError error);

struct TransferRequest {
  // Code-936 text. Bytes 0x80 and above, spaces and control bytes are sent percent-encoded as
  // UTF-8 (as browsers send such addresses); everything else exactly as given. Only http and
  // https are accepted.
  std::string url;
  std::string verb = "GET";
  // Sent in this order, exactly, and nothing else besides what HTTP itself needs (Host,
  // Content-Length; Proxy-Authorization and the CONNECT line to a proxy). libcurl adds no header
  // of its own (no Accept, no Expect, no Content-Type). Names and values must not hold CR or LF:
  // such bytes are dropped. Names compare ignoring ASCII case; a later field of a name replaces
  // the value of an earlier one in its place.
  std::vector<HeaderField> headers;
  // Request body bytes; nullopt: no body. A "POST" without body sends "Content-Length: 0".
  std::optional<std::string> body;
  // A body read while it is sent, instead of `body` (which must then be nullopt): `bodySize`
  // bytes fetched through bodySource(buffer, capacity) in pieces as they go out, so that a large
  // body is never held in memory. The source fills up to `capacity` bytes and returns how many;
  // returning 0 before `bodySize` bytes were given ends the exchange (kStopped). It runs on the
  // transfer's thread. Such a body is sent once: a redirect that keeps the method fails.
  std::function<std::size_t(char* buffer, std::size_t capacity)> bodySource;
  std::int64_t bodySize = 0;
  bool followRedirects = true;
  // Redirects are followed under two rules; a hop that breaks one ends the exchange as
  // kUnsafeRedirect before anything goes to its target:
  // - a hop that sends the request's body again (a 307 or 308; any redirect of a request with a
  //   body whose verb is not POST) goes only to the scheme, host and port of the hop before it;
  // - no hop leaves https for http, unless `mayLeaveHttps`: a file download, whose servers (of
  //   other sites) may serve plain HTTP, sets it; the service's own hosts never get it.
  bool mayLeaveHttps = false;
  // Empty: a direct connection; otherwise "host:port" (an http proxy) or a URL
  // "http://host:port". The one proxy rule of the client: a proxy only when the caller names
  // one, never the environment's proxy variables (http_proxy, https_proxy, all_proxy,
  // no_proxy, in any letter case), for every exchange alike.
  std::string proxy;
  // Basic proxy authorisation when `proxyUser` is not empty (code-936 bytes as given).
  std::string proxyUser;
  std::string proxyPassword;
  // Name resolution, TCP and TLS set-up together. Values <= 0 mean the default.
  int connectTimeoutMs = 30000;
  // After set-up: the longest time without a byte moving in either direction. <= 0: default.
  int stallTimeoutMs = 60000;
  // Cap of the in-memory body; ignored when onBody takes the body.
  std::int64_t maxBodyBytes = kMaxMemoryBodyBytes;
  // Stop once the final answer's head is in; the body is not read (result kNone).
  bool headersOnly = false;
  // Called once with the final answer's head, before its first body byte (or at the end when it
  // has no body). Return false to stop the exchange (result kStopped, head kept).
  std::function<bool(const ResponseHead&)> onHead;
  // Streaming sink: when set, body bytes go here as they arrive and the result's body stays
  // empty; no size cap applies. Return false to stop (result kStopped).
  std::function<bool(std::string_view bytes)> onBody;
  // Download progress, from the transfer's thread: expected total (0 while unknown) and bytes
  // received so far, of the final hop.
  std::function<void(std::int64_t total, std::int64_t received)> onProgress;
  // Watched in addition to the thread's current token (ScopedAbortToken).
  const AbortToken* abort = nullptr;
};

struct TransferResult {
  TransferError error = TransferError::kOther;
  std::string errorText;  // libcurl's explanation of a failure, for logs; never holds secrets
  ResponseHead head;      // kept for kStopped and kNone; on other failures whatever had arrived
  std::string body;       // the whole body (empty when onBody took it, or on failure)

  bool Ok() const { return error == TransferError::kNone; }
};

// Thread rules: one CurlTransfer serves one exchange at a time, on whatever thread calls Perform
// (the callbacks run on that thread). Different objects may run on different threads at once.
// Connections stay open after an exchange, kept by the calling thread (a few per thread, closed
// when the thread ends), and the thread's next exchanges with the same host reuse them, whatever
// object makes them; TLS sessions are shared by the whole process. A request whose kept-alive
// connection the server closed before answering is sent again on a new connection only when
// that is safe: a GET or HEAD once, any other request only when none of it can have reached the
// server whole (docs/transport.md). Certificates are always verified, against the system store
// and ExtraCaFile().
class CurlTransfer {
 public:
  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Runs the exchange to its end and returns its result. Blocks; never throws.
  TransferResult Perform(const TransferRequest& request);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

// One exchange on a fresh CurlTransfer (its connection is the thread's, as for any object).
TransferResult PerformTransfer(const TransferRequest& request);

// True when `finalUrl` (ResponseHead::effectiveUrl, the address of the last hop) has the scheme,
// host (ASCII case ignored) and port (the scheme's default when none is written) of the request
// address `requestUrl` (TransferRequest::url, code-936 text). False when either address cannot
// be read. Pure.
bool SameOrigin(std::string_view requestUrl, std::string_view finalUrl);

}  // namespace qitong::net

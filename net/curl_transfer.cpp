// The libcurl wrapper: one easy handle driven through the calling thread's multi handle, so that
// an abort token can wake the waiting thread at once, a stall guard can end a silent exchange,
// and the thread's next exchanges with the same host reuse the connection (keep-alive).
#include "net/curl_transfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <sys/socket.h>

#include "net/abort_token.h"
#include "net/tls_settings.h"
#include "net/wire_format.h"
#include "platform/file_system.h"

namespace qitong::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultConnectTimeoutMs = 30000;
constexpr int kDefaultStallTimeoutMs = 60000;
// How often the waiting loop looks at the stall clock when nothing happens.
constexpr int kPollIntervalMs = 200;
// Idle connections a thread keeps open for later exchanges (the oldest goes first).
constexpr long kConnectionsPerThread = 4;
// A request that is not sent again after its connection died (see MayRepeat) takes a kept-alive
// connection only when it was used within this many seconds (and one more, libcurl counts whole
// seconds): a server's idle timeout, the usual end of a kept-alive connection, is then far off.
constexpr long kUnrepeatableMaxIdleSeconds = 1;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string TrimmedAscii(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

int StatusOfLine(std::string_view line) {
  // "HTTP/1.1 200 OK": the three digits after the first space.
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  std::size_t digits = 0;
  for (std::size_t pos = space + 1; pos < line.size() && digits < 3; ++pos, ++digits) {
    if (line[pos] < '0' || line[pos] > '9') return 0;
    status = status * 10 + (line[pos] - '0');
  }
  return digits == 3 ? status : 0;
}

std::int64_t ParseLength(std::string_view text) {
  const std::string value = TrimmedAscii(text);
  if (value.empty() || value.size() > 18) return -1;
  std::int64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

// Scheme, host and port of an address as libcurl's own parser reads it (the parser that decides
// where the exchange goes), lower case; nullopt when the address cannot be read.
std::optional<std::string> OriginOf(const std::string& url) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return std::nullopt;
  std::optional<std::string> origin;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string text = std::string(scheme) + "://" + host + ":" + port;
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    origin = std::move(text);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
  return origin;
}

// Where a redirect's "Location" leads from the address `from`, resolved by libcurl's own parser
// as libcurl does when it follows; nullopt when it cannot be read.
std::optional<std::string> RedirectTarget(const std::string& from, const std::string& location) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return std::nullopt;
  std::optional<std::string> target;
  char* text = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, from.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(parts, CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    target = text;
  }
  curl_free(text);
  curl_url_cleanup(parts);
  return target;
}

bool IsHttpsOrigin(const std::string& origin) { return origin.rfind("https://", 0) == 0; }
bool IsPlainHttpOrigin(const std::string& origin) { return origin.rfind("http://", 0) == 0; }

// What the callbacks of one exchange share with Perform.
struct Exchange {
  CURL* easy = nullptr;
  const TransferRequest* request = nullptr;
  TransferResult* result = nullptr;
  std::vector<const AbortToken*> tokens;

  std::size_t headerBytes = 0;
  bool blockEnded = false;     // the current header block has had its blank line
  bool headDelivered = false;  // onHead has seen the final head
  bool connected = false;      // a connection of the current hop is set up
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastMoved = -1;

  std::int64_t bodySent = 0;   // bytes given by a streaming body source
  std::size_t bodyOffset = 0;  // where the in-memory body goes on (see OnSeekBody)

  // A request went out and no answer byte came back yet. When libcurl starts the request again
  // meanwhile, the reused connection it was sent on had been closed by the server, and libcurl
  // repeats it on a new connection.
  bool awaitingAnswer = false;
  int repeats = 0;
  // The current hop is a GET although the request is a POST (libcurl follows a 301, 302 or 303
  // answer to a POST with a GET).
  bool hopIsGet = false;

  // Why the exchange was stopped from a callback, if it was.
  TransferError stopReason = TransferError::kNone;
  const char* stopText = nullptr;
  bool stoppedAfterHead = false;  // headersOnly: a clean end

  bool Aborted() const {
    for (const auto* token : tokens) {
      if (token->IsAborted()) return true;
    }
    return false;
  }

  // Whether a request whose reused connection died before any answer byte may be sent once more,
  // on a new connection. A GET or HEAD may (once). Any other request only when nothing of it can
  // have been acted on: it has a body and no byte of that body was written. libcurl itself asks
  // to rewind a body of which it wrote bytes; OnSeekBody refuses that while the answer is
  // awaited, which ends the exchange (CURLE_SEND_FAIL_REWIND) before this question comes, so an
  // in-memory body that comes here has had none of its bytes written and goes from its start. A
  // streamed body can start again only when the source gave nothing yet. A request without a
  // body is complete with its head and is never repeated: the server may have acted on it.
  bool MayRepeat() const {
    if (repeats > 0) return false;
    const std::string& verb = request->verb;
    if (verb == "GET" || verb == "HEAD" || hopIsGet) return true;
    if (request->body.has_value()) return !request->body->empty();
    if (request->bodySource) return request->bodySize > 0 && bodySent == 0;
    return false;
  }

  // Whether the redirect that `head` (a 3xx with "Location" that libcurl is about to follow)
  // asks for sends the request itself again, not a GET: a 307 or 308, or any redirect of a verb
  // other than POST (libcurl turns only a POST into a GET) that is not a GET or HEAD.
  bool HopRepeatsRequest(int status) const {
    const std::string& verb = request->verb;
    if (hopIsGet || verb == "GET" || verb == "HEAD") return false;
    return status == 307 || status == 308 || verb != "POST";
  }

  // Why the redirect of the current head may not be followed (see TransferRequest::
  // mayLeaveHttps); nullptr when it may.
  const char* RefusedRedirect() const {
    char* current = nullptr;
    const auto location = result->head.Header("Location");
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK ||
        current == nullptr || !location) {
      return "the redirect's target could not be read";
    }
    const std::string written = TrimmedAscii(*location);
    if (written.empty()) return nullptr;  // libcurl follows no empty "Location"
    const auto target = RedirectTarget(current, written);
    const auto from = OriginOf(current);
    const auto to = target ? OriginOf(*target) : std::nullopt;
    if (!from || !to) return "the redirect's target could not be read";
    if (IsHttpsOrigin(*from) && IsPlainHttpOrigin(*to) && !request->mayLeaveHttps) {
      return "a redirect from https to plain http is not followed";
    }
    if (HopRepeatsRequest(result->head.status) && *from != *to) {
      return "a redirect that sends the request again goes only to the same scheme, host and port";
    }
    return nullptr;
  }

  // The head is final unless libcurl will follow it (a 3xx with "Location" while following).
  bool HeadIsFinal() const {
    const ResponseHead& head = result->head;
    if (head.status >= 100 && head.status < 200) return false;
    if (request->followRedirects && head.status >= 300 && head.status < 400 &&
        head.Header("Location").has_value()) {
      return false;
    }
    return true;
  }

  // False when the exchange is to stop now.
  bool DeliverHead() {
    if (headDelivered) return true;
    headDelivered = true;
    if (request->onHead && !request->onHead(result->head)) {
      stopReason = TransferError::kStopped;
      return false;
    }
    if (request->headersOnly) {
      stoppedAfterHead = true;
      return false;
    }
    return true;
  }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  ResponseHead& head = exchange.result->head;
  exchange.lastActivity = Clock::now();

  if (line.substr(0, 5) == "HTTP/") {
    // A new answer starts: an interim 1xx, a redirect hop or the final one.
    exchange.awaitingAnswer = false;
    head = ResponseHead{};
    head.statusLine = std::string(line);
    head.status = StatusOfLine(line);
    exchange.headerBytes = line.size();
    exchange.blockEnded = false;
    return length;
  }
  if (exchange.blockEnded) return length;  // trailers after a body are not part of the head
  if (!line.empty()) {
    exchange.headerBytes += line.size() + 2;
    if (exchange.headerBytes > kMaxHeaderBlockBytes) {
      exchange.stopReason = TransferError::kProtocol;
      return 0;
    }
    head.headerLines.emplace_back(line);
    return length;
  }
  exchange.blockEnded = true;
  if (const auto value = head.Header("Content-Length")) head.contentLength = ParseLength(*value);
  if (!exchange.HeadIsFinal()) {
    if (head.status >= 300) {
      // Nothing goes to a target that breaks the redirect rules.
      if (const char* why = exchange.RefusedRedirect()) {
        exchange.stopReason = TransferError::kUnsafeRedirect;
        exchange.stopText = why;
        return 0;
      }
      // The next hop connects anew; its set-up is bounded by the connect timeout, not the stall.
      exchange.connected = false;
    }
    if (exchange.request->verb == "POST" && head.status >= 301 && head.status <= 303) {
      exchange.hopIsGet = true;
    }
    return length;
  }
  return exchange.DeliverHead() ? length : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const size_t length = size * count;
  exchange.lastActivity = Clock::now();
  if (!exchange.DeliverHead()) return 0;
  const TransferRequest& request = *exchange.request;
  if (request.onBody) {
    if (!request.onBody(std::string_view(data, length))) {
      exchange.stopReason = TransferError::kStopped;
      return 0;
    }
    return length;
  }
  std::string& body = exchange.result->body;
  if (static_cast<std::int64_t>(body.size() + length) > request.maxBodyBytes) {
    exchange.stopReason = TransferError::kTooLarge;
    return 0;
  }
  body.append(data, length);
  return length;
}

size_t OnReadBody(char* buffer, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  exchange.lastActivity = Clock::now();
  const TransferRequest& request = *exchange.request;
  if (request.body.has_value()) {
    const std::string& body = *request.body;
    const size_t given = std::min(size * count, body.size() - exchange.bodyOffset);
    std::memcpy(buffer, body.data() + exchange.bodyOffset, given);
    exchange.bodyOffset += given;
    return given;
  }
  const std::int64_t left = request.bodySize - exchange.bodySent;
  if (left <= 0) return 0;
  const size_t wanted = static_cast<size_t>(std::min<std::int64_t>(size * count, left));
  const size_t given = request.bodySource(buffer, wanted);
  if (given == 0 || given > wanted) {
    exchange.stopReason = TransferError::kStopped;
    return CURL_READFUNC_ABORT;
  }
  exchange.bodySent += static_cast<std::int64_t>(given);
  return given;
}

// libcurl asks to give the in-memory body again from `offset` (its start): before a redirect hop
// that keeps the method (307, 308) sends it again, and before a request goes again on a new
// connection because the reused connection it went out on died before any answer byte. The
// second is refused when bytes of the body were written (libcurl asks only then): the server
// may have acted on the whole request, which is then not sent again.
int OnSeekBody(void* context, curl_off_t offset, int origin) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::string& body = *exchange.request->body;
  if (exchange.awaitingAnswer) return CURL_SEEKFUNC_CANTSEEK;
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > body.size()) {
    return CURL_SEEKFUNC_FAIL;
  }
  exchange.bodyOffset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int OnProgress(void* context, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t /*uploadTotal*/, curl_off_t uploaded) {
  auto& exchange = *static_cast<Exchange*>(context);
  const curl_off_t moved = downloaded + uploaded;
  if (moved != exchange.lastMoved) {
    if (exchange.lastMoved >= 0) exchange.lastActivity = Clock::now();
    exchange.lastMoved = moved;
    if (exchange.request->onProgress) exchange.request->onProgress(downloadTotal, downloaded);
  }
  return exchange.Aborted() ? 1 : 0;
}

// Called on a new or reused connection before each request of the exchange is sent: the first,
// each redirect hop, and a request that libcurl sends again because the reused connection it went
// out on died before any answer byte (libcurl 7.88 does that up to five times, POSTs too).
int OnRequestStart(void* context, char*, char*, int, int) {
  auto& exchange = *static_cast<Exchange*>(context);
  exchange.connected = true;
  exchange.lastActivity = Clock::now();
  if (exchange.awaitingAnswer) {
    if (!exchange.MayRepeat()) {
      exchange.stopReason = TransferError::kNetwork;
      exchange.stopText =
          "the connection closed before an answer came; the request is not sent again";
      return CURL_PREREQFUNC_ABORT;
    }
    ++exchange.repeats;
  }
  exchange.awaitingAnswer = true;
  // Every request of the exchange sends the in-memory body from its start: a redirect hop has
  // had it rewound (OnSeekBody), a request sent again did not, as none of its body was written,
  // though libcurl may have read some of it.
  exchange.bodyOffset = 0;
  return CURL_PREREQFUNC_OK;
}

// Sockets are made close-on-exec (libcurl 7.88 does not): kept-alive connections outlive their
// exchange, and a program the client starts (a browser opened on a page) must not inherit them.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

TransferError ErrorOfCode(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransferError::kNone;
    case CURLE_URL_MALFORMAT:
      return TransferError::kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransferError::kResolve;
    case CURLE_COULDNT_CONNECT:
      return TransferError::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferError::kTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:  // also CURLE_SSL_CACERT, its old name
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TransferError::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:  // our own trust settings could not be read
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return TransferError::kTls;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransferError::kTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
      return TransferError::kTooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransferError::kAborted;
    case CURLE_UNSUPPORTED_PROTOCOL:  // the URL was checked: an HTTP/0.9 answer or a bad redirect
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      return TransferError::kProtocol;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TransferError::kNetwork;
    default:
      return TransferError::kOther;
  }
}

// Sets the verb and the body; true when the request carries a body. Every body that has bytes
// goes through the read callback; an in-memory one can be given again (OnSeekBody) except to a
// request that libcurl would send again after writing some of it (see Exchange::MayRepeat), a
// streamed one cannot be given again at all. A POST without body bytes goes as empty post
// fields. POST is set without CUSTOMREQUEST, so that a 301/302/303 turns into a GET as browsers
// do.
bool SetMethodAndBody(CURL* easy, const TransferRequest& request, Exchange& exchange) {
  const std::string& verb = request.verb;
  const bool streamed = !request.body.has_value() && request.bodySource && verb != "HEAD";
  const bool hasBody = (request.body.has_value() || streamed) && verb != "HEAD";
  const std::int64_t bodySize = !hasBody   ? 0
                                : streamed ? std::max<std::int64_t>(0, request.bodySize)
                                           : static_cast<std::int64_t>(request.body->size());
  if (verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (hasBody && (streamed || bodySize > 0)) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &exchange);
    if (!streamed) {
      curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeekBody);
      curl_easy_setopt(easy, CURLOPT_SEEKDATA, &exchange);
    }
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (verb == "POST" || hasBody) {
    static const char kEmpty[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kEmpty);
    if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (verb != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  return hasBody;
}

// Texts the handle points to while the exchange runs.
struct ConnectionStrings {
  std::string proxy;
  std::string caFile;
};

// Proxy, connect timeout and certificate checks.
void SetConnection(CURL* easy, const TransferRequest& request, ConnectionStrings& strings) {
  // The proxy is always set, "" when the request names none: libcurl reads the environment's
  // proxy variables only when the option is left unset, so no exchange ever follows them.
  strings.proxy = request.proxy;
  if (!strings.proxy.empty() && strings.proxy.find("://") == std::string::npos) {
    strings.proxy = "http://" + strings.proxy;
  }
  curl_easy_setopt(easy, CURLOPT_PROXY, strings.proxy.c_str());
  if (!strings.proxy.empty() && !request.proxyUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  const long connectMs =
      request.connectTimeoutMs > 0 ? request.connectTimeoutMs : kDefaultConnectTimeoutMs;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);

  // Certificates are always verified: the system store, plus the configured extra CA file.
  // CAINFO alone would replace the system bundle, so the system directory comes back as CAPATH.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::string extra = ExtraCaFile(); !extra.empty()) {
    strings.caFile = platform::ToNativePath(extra);
    if (std::FILE* file = std::fopen(strings.caFile.c_str(), "rb")) {
      std::fclose(file);
      curl_easy_setopt(easy, CURLOPT_CAINFO, strings.caFile.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCaDirectory);
    }
  }
}

void SetCallbacks(CURL* easy, const TransferRequest& request, Exchange& exchange) {
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestStart);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  // An announced length past the cap is refused before any body byte (not for a head only).
  if (!request.onBody && !request.headersOnly && request.verb != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.maxBodyBytes));
  }
}

// Drives the exchange until libcurl reports its end (`code`), the abort token is pulled or the
// stall limit passes; the waiting happens in curl_multi_poll, which an abort wakes at once.
TransferError RunUntilDone(CURLM* multi, CURL* easy, Exchange& exchange, CURLcode& code) {
  const TransferRequest& request = *exchange.request;
  const auto stallLimit = std::chrono::milliseconds(
      request.stallTimeoutMs > 0 ? request.stallTimeoutMs : kDefaultStallTimeoutMs);
  exchange.lastActivity = Clock::now();
  while (true) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return TransferError::kOther;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        return TransferError::kNone;
      }
    }
    if (running == 0) return TransferError::kOther;
    if (exchange.Aborted()) return TransferError::kAborted;
    if (exchange.connected && Clock::now() - exchange.lastActivity > stallLimit) {
      return TransferError::kTimeout;
    }
    curl_multi_poll(multi, nullptr, 0, kPollIntervalMs, nullptr);
  }
}

// QITONG_FRESH_CONNECTIONS set (not empty): every exchange on a connection of its own and a full
// TLS handshake, as the client did before it kept connections (for benchmarks).
bool FreshConnections() {
  static const bool fresh = [] {
    const char* value = std::getenv("QITONG_FRESH_CONNECTIONS");
    return value != nullptr && *value != '\0';
  }();
  return fresh;
}

// The TLS sessions of the process, shared by every exchange on every thread, so that a new
// connection to a host resumes the session of an earlier one instead of a full handshake.
// libcurl resumes a session only for the same host and port and the same certificate settings.
// Made once, never freed: easy handles of any thread may hold it until the process ends.
CURLSH* SharedTlsSessions() {
  struct Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  };
  static Shared* shared = [] {
    auto* made = new Shared;
    made->share = curl_share_init();
    if (made->share != nullptr) {
      curl_share_setopt(made->share, CURLSHOPT_USERDATA, made);
      curl_share_setopt(
          made->share, CURLSHOPT_LOCKFUNC,
          +[](CURL*, curl_lock_data data, curl_lock_access, void* context) {
            static_cast<Shared*>(context)->locks[static_cast<std::size_t>(data)].lock();
          });
      curl_share_setopt(
          made->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* context) {
            static_cast<Shared*>(context)->locks[static_cast<std::size_t>(data)].unlock();
          });
      curl_share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    return made;
  }();
  return shared->share;
}

// The connections of one thread: a multi handle whose connection cache keeps the connections that
// the thread's exchanges leave open (at most kConnectionsPerThread), so that the next exchange
// with the same host, scheme, port, proxy and certificate settings reuses one. Freed with the
// thread, which closes them.
class ThreadConnections {
 public:
  ThreadConnections() = default;
  ThreadConnections(const ThreadConnections&) = delete;
  ThreadConnections& operator=(const ThreadConnections&) = delete;
  ~ThreadConnections() {
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  // The thread's multi handle for one exchange; nullptr while another exchange of this thread
  // uses it (an exchange started from a callback of another) or when it cannot be made.
  CURLM* Take() {
    if (busy_) return nullptr;
    if (multi_ == nullptr) {
      multi_ = curl_multi_init();
      if (multi_ == nullptr) return nullptr;
      curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kConnectionsPerThread);
    }
    busy_ = true;
    return multi_;
  }
  void Give() { busy_ = false; }

 private:
  CURLM* multi_ = nullptr;
  bool busy_ = false;
};

thread_local ThreadConnections threadConnections;

// The multi handle one exchange runs in: the thread's, or a private one that goes with the
// exchange (and its connection with it).
class ExchangeMulti {
 public:
  ExchangeMulti() {
    if (!FreshConnections()) multi_ = threadConnections.Take();
    if (multi_ == nullptr) {
      own_ = true;
      multi_ = curl_multi_init();
    }
  }
  ~ExchangeMulti() {
    if (own_) {
      if (multi_ != nullptr) curl_multi_cleanup(multi_);
    } else {
      threadConnections.Give();
    }
  }
  ExchangeMulti(const ExchangeMulti&) = delete;
  ExchangeMulti& operator=(const ExchangeMulti&) = delete;

  CURLM* Get() const { return multi_; }
  bool KeepsConnections() const { return !own_; }

 private:
  CURLM* multi_ = nullptr;
  bool own_ = false;
};

}  // namespace

struct CurlTransfer::Handles {
  CURL* easy = nullptr;
};

CurlTransfer::CurlTransfer() : handles_(std::make_unique<Handles>()) {
  GlobalInit();
  handles_->easy = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
  if (handles_->easy) curl_easy_cleanup(handles_->easy);
}

TransferResult CurlTransfer::Perform(const TransferRequest& request) {
  TransferResult result;
  Exchange exchange;
  exchange.easy = handles_->easy;
  exchange.request = &request;
  exchange.result = &result;
  if (request.abort) exchange.tokens.push_back(request.abort);
  if (const AbortToken* current = CurrentAbortToken(); current && current != request.abort) {
    exchange.tokens.push_back(current);
  }
  if (exchange.Aborted()) {
    result.error = TransferError::kAborted;
    return result;
  }
  CURL* easy = handles_->easy;
  const ExchangeMulti exchangeMulti;
  CURLM* multi = exchangeMulti.Get();
  if (!easy || !multi) {
    result.errorText = "libcurl could not be initialised";
    return result;
  }
  if (!IsHttpUrl(request.url)) {
    result.error = TransferError::kBadUrl;
    result.errorText = "only http and https addresses are supported";
    return result;
  }

  curl_easy_reset(easy);  // settings only: the open connections are the multi handle's
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string url = WireUrl(request.url);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  if (exchangeMulti.KeepsConnections()) {
    if (CURLSH* sessions = SharedTlsSessions()) curl_easy_setopt(easy, CURLOPT_SHARE, sessions);
  }
  if (request.verb != "GET" && request.verb != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kUnrepeatableMaxIdleSeconds);
  }

  const bool hasBody = SetMethodAndBody(easy, request, exchange);
  const bool viaProxy = !request.proxy.empty();
  curl_slist* headerList = nullptr;
  for (const auto& entry :
       CurlHeaderList(request.headers, hasBody || request.verb == "POST", viaProxy)) {
    headerList = curl_slist_append(headerList, entry.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
  ConnectionStrings strings;
  SetConnection(easy, request, strings);
  SetCallbacks(easy, request, exchange);

  curl_multi_add_handle(multi, easy);
  for (const auto* token : exchange.tokens) token->Attach(multi);
  CURLcode code = CURLE_OK;
  const TransferError loopError = RunUntilDone(multi, easy, exchange, code);
  for (const auto* token : exchange.tokens) token->Detach(multi);
  curl_multi_remove_handle(multi, easy);

  if (loopError != TransferError::kNone) {
    result.error = loopError;
    result.errorText = loopError == TransferError::kTimeout ? "no data moved within the time limit"
                       : loopError == TransferError::kAborted ? "the exchange was aborted"
                                                              : "the exchange ended unexpectedly";
  } else if (code == CURLE_WRITE_ERROR && exchange.stoppedAfterHead) {
    result.error = TransferError::kNone;
  } else if ((code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) &&
             exchange.stopReason != TransferError::kNone) {
    result.error = exchange.stopReason;
    result.errorText =
        exchange.stopText ? exchange.stopText : TransferErrorName(exchange.stopReason);
  } else if (code == CURLE_SEND_FAIL_REWIND) {
    // The body was not given again: to a request whose connection died after some of it was
    // written (OnSeekBody), or, streamed, to a redirect hop that keeps the method.
    result.error = TransferError::kNetwork;
    result.errorText =
        exchange.awaitingAnswer
            ? "the connection closed while the request was sent; the request is not sent again"
            : "a streamed request body cannot be sent again to the redirect target";
  } else {
    result.error = ErrorOfCode(code);
    result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  }
  if (result.error == TransferError::kNone) {
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      result.head.effectiveUrl = effective;
    }
  }
  if (result.error != TransferError::kNone && result.error != TransferError::kStopped) {
    result.body.clear();
  }
  // Nothing of this call (error buffer, callback data, header list, the shared sessions) may
  // outlive it in the handle; the open connections stay in the thread's multi handle.
  curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  curl_easy_reset(easy);
  curl_slist_free_all(headerList);
  return result;
}

TransferResult PerformTransfer(const TransferRequest& request) {
  CurlTransfer transfer;
  return transfer.Perform(request);
}

bool SameOrigin(std::string_view requestUrl, std::string_view finalUrl) {
  const std::optional<std::string> sent = OriginOf(WireUrl(requestUrl));
  const std::optional<std::string> answered = OriginOf(std::string(finalUrl));
  return sent.has_value() && answered.has_value() && *sent == *answered;
}

}  // namespace qitong::net

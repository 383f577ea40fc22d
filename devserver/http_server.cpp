// A small HTTP/1.1 server over OpenSSL (or plain TCP) that records requests byte for byte.
#include "devserver/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "devserver/text_util.h"

namespace qitong::devserver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 100;                   // poll slice: how fast a stop is noticed
constexpr size_t kMaxHeadBytes = 1 << 20;       // larger request heads get 431
constexpr uint64_t kMaxBodyBytes = 160u << 20;  // larger request bodies get 413
constexpr int kRequestTimeoutMs = 30000;        // a started request must complete within this
constexpr int kWriteStallMs = 60000;  // a client that reads nothing for this long is dropped

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A write to a peer that has gone raises SIGPIPE, and its default action ends the process. The
// plain path sends with MSG_NOSIGNAL, but OpenSSL writes the TLS records with write(2); and the
// process's disposition is not ours to rely on (a test framework installs its own handler and
// reports the signal as a crash). So the server's threads block the signal: such a write then
// only fails with EPIPE, and a signal raised for the thread stays pending, never delivered, and
// goes with the thread. Threads started from a thread that blocks it block it too.
void BlockBrokenPipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // Changes the mask of the calling thread only, which is why AcceptLoop and Serve both begin with
  // this call.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// One connection's byte channel: TLS or plain, on a non-blocking socket, every wait sliced so
// that a stop of the server is noticed within kSliceMs.
class Channel {
 public:
  // Borrows the descriptor: Serve closes it after the channel is gone.
  Channel(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  ~Channel() {
    // Frees the TLS state without closing the socket, because SSL_set_fd leaves the descriptor
    // with the caller.
    if (ssl_ != nullptr) SSL_free(ssl_);
  }

  // All are zero or less, so a positive result of Read is a byte count.
  enum : int { kEof = 0, kError = -1, kTimeout = -2 };

  // Peeks the first byte to tell TLS (a handshake record, 0x16) from plain HTTP.
  bool SniffTls(SSL_CTX* ctx, bool& isTls) {
    isTls = false;
    // The sniff and the handshake share this start, so together they get 10 seconds.
    auto start = Clock::now();
    for (;;) {
      unsigned char byte = 0;
      // Peeking leaves the byte in the socket, where SSL_accept or the first Read needs it again.
      ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK);
      if (n == 1) {
        // Without a TLS context every connection is treated as plain.
        isTls = byte == 0x16 && ctx != nullptr;
        break;
      }
      if (n == 0) return false;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (!Wait(POLLIN, start, 10000)) return false;
    }
    if (!isTls) return true;
    ssl_ = SSL_new(ctx);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) return false;
    // On a non-blocking socket the handshake takes several calls, and each one tells whether it
    // waits to read or to write.
    for (;;) {
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      int err = SSL_get_error(ssl_, r);
      // SSL_get_error also looks at the thread's error queue, so entries left there would distort
      // the result of a later call.
      ERR_clear_error();
      if (err == SSL_ERROR_WANT_READ) {
        if (!Wait(POLLIN, start, 10000)) return false;
      } else if (err == SSL_ERROR_WANT_WRITE) {
        if (!Wait(POLLOUT, start, 10000)) return false;
      } else {
        return false;
      }
    }
  }

  // Reads up to `size` bytes, waiting at most `waitMs` for the first of them.
  int Read(char* buffer, size_t size, int waitMs) {
    auto start = Clock::now();
    for (;;) {
      // A stop is reported as a timeout; ReadRequest ends the connection for both.
      if (stopping_) return kTimeout;
      short want = POLLIN;
      if (ssl_ != nullptr) {
        // Tried before polling, because OpenSSL may already hold decrypted bytes while the socket
        // itself has nothing to read. The cap keeps the size within an int.
        int r = SSL_read(ssl_, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (r > 0) return r;
        int err = SSL_get_error(ssl_, r);
        ERR_clear_error();
        // The peer ended TLS properly with close_notify. Any other failure except a wish to wait
        // is an error.
        if (err == SSL_ERROR_ZERO_RETURN) return kEof;
        // TLS may have to send something of its own before it can go on reading.
        if (err == SSL_ERROR_WANT_WRITE) {
          want = POLLOUT;
        } else if (err != SSL_ERROR_WANT_READ) {
          return kError;
        }
      } else {
        ssize_t r = ::recv(fd_, buffer, size, 0);
        if (r > 0) return static_cast<int>(r);
        if (r == 0) return kEof;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kError;
      }
      if (!Wait(want, start, waitMs)) return kTimeout;
    }
  }

  // Writes everything; false when the client is gone, reads nothing for too long, or on stop.
  bool WriteAll(const char* data, size_t size) {
    size_t done = 0;
    // Moved forward with each piece written, so a slow client is kept as long as it takes some
    // bytes within every 60 seconds.
    auto lastProgress = Clock::now();
    while (done < size) {
      if (stopping_) return false;
      short want = POLLOUT;
      // At most 1 MiB per call, so the length fits an int and the stop flag is read between
      // pieces.
      size_t chunk = std::min<size_t>(size - done, 1 << 20);
      if (ssl_ != nullptr) {
        // OpenSSL expects a write that could not finish to be repeated with the same data. `done`
        // does not move in that case, so the next turn passes the same pointer and length.
        int r = SSL_write(ssl_, data + done, static_cast<int>(chunk));
        if (r > 0) {
          done += static_cast<size_t>(r);
          lastProgress = Clock::now();
          continue;
        }
        int err = SSL_get_error(ssl_, r);
        ERR_clear_error();
        if (err == SSL_ERROR_WANT_READ) {
          want = POLLIN;
        } else if (err != SSL_ERROR_WANT_WRITE) {
          return false;
        }
      } else {
        ssize_t r = ::send(fd_, data + done, chunk, MSG_NOSIGNAL);
        if (r > 0) {
          done += static_cast<size_t>(r);
          lastProgress = Clock::now();
          continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      }
      if (!Wait(want, lastProgress, kWriteStallMs)) return false;
    }
    return true;
  }
  bool WriteAll(const std::string& text) { return WriteAll(text.data(), text.size()); }

  // True while the client keeps the connection open and sends nothing, for up to `ms`.
  // Returns early (false) when the client closes or the server stops.
  bool HoldOpen(int ms) {
    auto start = Clock::now();
    char scratch[512];
    // Bytes that do arrive are read and thrown away and the wait goes on; a close, an error or a
    // stop ends it early.
    while (MsSince(start) < ms) {
      int left = static_cast<int>(ms - MsSince(start));
      int r = Read(scratch, sizeof scratch, std::min(left, kSliceMs));
      if (r == kEof || r == kError) return false;
      if (stopping_) return false;
    }
    return true;
  }

  // An orderly end (TLS close_notify); the socket itself is closed by the owner.
  void CloseGracefully() {
    if (ssl_ != nullptr) {
      // Called once: it sends our close_notify and does not wait for the client's.
      SSL_shutdown(ssl_);
      ERR_clear_error();
    }
    ::shutdown(fd_, SHUT_WR);
  }
  // A silent end: no close_notify, a FIN but no reset (nothing is left unread), as a server
  // ends a connection when its keep-alive time runs out.
  void CloseSilently() { ::shutdown(fd_, SHUT_RDWR); }
  // An abrupt end: no close_notify, so the client sees a broken transfer.
  void CloseAbruptly() {
    // Lingering switched on with a time of zero makes the later close drop the connection at once,
    // along with any data not yet sent.
    struct linger hard = {1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::shutdown(fd_, SHUT_RDWR);
  }

  bool Tls() const { return ssl_ != nullptr; }
  bool Resumed() const { return ssl_ != nullptr && SSL_session_reused(ssl_) == 1; }

 private:
  // Waits for `events` in slices; false on stop or when `limitMs` since `start` passed.
  bool Wait(short events, Clock::time_point start, int limitMs) {
    // With 250 ms left the polls last at most 100, 100 and 50 ms, and the stop flag is read before
    // each.
    for (;;) {
      if (stopping_) return false;
      // Measured from the caller's start, so several waits within one operation share a single
      // limit.
      int64_t left = limitMs - MsSince(start);
      if (left <= 0) return false;
      struct pollfd p = {fd_, events, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
      if (r > 0) return true;  // readable, writable, or an error/hang-up the next call reports
      if (r < 0 && errno != EINTR) return false;
    }
  }

  int fd_;
  // The flag inside ServerControl, which HttpServer::Stop sets.
  const std::atomic<bool>& stopping_;
  SSL* ssl_ = nullptr;
};

// Uses gmtime_r because HTTP dates are in GMT and several connection threads may format one at the
// same time.
std::string HttpDate() {
  char buffer[64];
  time_t now = time(nullptr);
  struct tm tmv;
  gmtime_r(&now, &tmv);
  strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tmv);
  return buffer;
}

// For refusals that Serve sends itself, without a handler. The result holds the head and the body.
std::string SimpleHead(int status, const std::string& body, bool close) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  head += "Server: qitong-devserver\r\nContent-Type: text/plain; charset=utf-8\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) head += "Connection: close\r\n";
  return head + "\r\n" + body;
}

// kClosed also stands for timeouts and a stop, and ends the connection without an answer. The last
// three are answered with 400, 413 and 431.
enum class ReadResult { kOk, kClosed, kBad, kTooLarge, kHeadTooLarge };

// Reads one request from `pending` + the channel into `request`; `pending` keeps what follows.
ReadResult ReadRequest(Channel& channel, std::string& pending, int idleMs, RecordedRequest& request,
                       bool& expectContinueSent) {
  char buffer[16384];
  auto start = Clock::now();
  size_t headEnd;
  for (;;) {
    // Tolerate empty lines before a request (RFC 9112 2.2).
    while (pending.size() >= 2 && pending.compare(0, 2, "\r\n") == 0) pending.erase(0, 2);
    // Searched before anything is read, so a request that arrived together with the previous one
    // is served without waiting for the socket.
    headEnd = pending.find("\r\n\r\n");
    if (headEnd != std::string::npos) break;
    if (pending.size() > kMaxHeadBytes) return ReadResult::kHeadTooLarge;
    // With nothing received the idle limit applies. Once bytes are there, what is left of the 30
    // seconds since entry counts: after 12 seconds the next read may wait 18.
    int waitMs = pending.empty() ? idleMs : kRequestTimeoutMs - static_cast<int>(MsSince(start));
    if (waitMs <= 0) return ReadResult::kClosed;
    int n = channel.Read(buffer, sizeof buffer, waitMs);
    if (n <= 0) return ReadResult::kClosed;
    pending.append(buffer, static_cast<size_t>(n));
  }
  // Keeps the head exactly as received, including the empty line that ends it.
  request.rawHead = pending.substr(0, headEnd + 4);
  pending.erase(0, headEnd + 4);

  // Cut before the closing empty line, so the split yields no empty entries at the end.
  std::vector<std::string> lines = Split(request.rawHead.substr(0, headEnd), "\r\n");
  std::vector<std::string> parts = Split(lines[0], " ");
  // The request line must have exactly method, target and version, separated by single spaces;
  // "GET /" alone is refused.
  if (parts.size() != 3 || parts[0].empty() || parts[1].empty() ||
      parts[2].compare(0, 5, "HTTP/") != 0)
    return ReadResult::kBad;
  request.method = parts[0];
  request.target = parts[1];
  request.version = parts[2];
  size_t question = request.target.find('?');
  // Without a question mark the length is npos and the whole target is the path. "/file/?12_ab"
  // gives the path "/file/" and the query "12_ab".
  request.path = request.target.substr(0, question);
  request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
  // Must be set before the Header calls below, which search these lines.
  request.headerLines.assign(lines.begin() + 1, lines.end());

  bool chunked = false;
  uint64_t length = 0;
  // A chunked body takes precedence: Content-Length is then not looked at.
  if (auto te = request.Header("Transfer-Encoding")) {
    chunked = AsciiLower(*te).find("chunked") != std::string::npos;
  }
  if (!chunked) {
    if (auto cl = request.Header("Content-Length")) {
      // Digits only and at most 15 of them, so std::stoull can neither fail nor overflow.
      if (cl->empty() || cl->find_first_not_of("0123456789") != std::string::npos ||
          cl->size() > 15)
        return ReadResult::kBad;
      length = std::stoull(*cl);
      // Refused on the announced length, before any more of the body is read.
      if (length > kMaxBodyBytes) return ReadResult::kTooLarge;
    }
  }
  bool wantsBody = chunked || length > 0;
  // The client may be holding its body back until it gets the interim answer. If body bytes are
  // already here, it is not waiting.
  if (wantsBody && pending.empty()) {
    if (auto expect = request.Header("Expect")) {
      if (AsciiLower(*expect) == "100-continue") {
        if (!channel.WriteAll("HTTP/1.1 100 Continue\r\n\r\n")) return ReadResult::kClosed;
        expectContinueSent = true;
      }
    }
  }

  // Makes `pending` hold at least `needed` bytes. It may read more; the surplus stays there for
  // the next chunk or the next request.
  auto fill = [&](size_t needed) -> bool {
    while (pending.size() < needed) {
      int waitMs = kRequestTimeoutMs - static_cast<int>(MsSince(start));
      if (waitMs <= 0) return false;
      int n = channel.Read(buffer, sizeof buffer, waitMs);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
      start = Clock::now();  // a slow but moving upload is fine
    }
    return true;
  };

  // With no length given, fill(0) returns at once and the body stays empty.
  if (!chunked) {
    if (!fill(length)) return ReadResult::kClosed;
    request.body = pending.substr(0, length);
    pending.erase(0, length);
    return ReadResult::kOk;
  }
  for (;;) {
    size_t lineEnd;
    while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
      if (pending.size() > 4096) return ReadResult::kBad;
      // Asking for one byte more than is there means one more successful read, whatever its size.
      if (!fill(pending.size() + 1)) return ReadResult::kClosed;
    }
    std::string sizeText = pending.substr(0, lineEnd);
    // Drops a chunk extension: "1a;x=y" leaves "1a", which is 26 bytes. Without a semicolon the
    // whole line is kept.
    sizeText = sizeText.substr(0, sizeText.find(';'));
    size_t chunkSize = 0;
    try {
      // Throws for text that is not hexadecimal and for a value out of range; both become a bad
      // request.
      chunkSize = std::stoul(Trim(sizeText), nullptr, 16);
    } catch (...) {
      return ReadResult::kBad;
    }
    pending.erase(0, lineEnd + 2);
    if (chunkSize == 0) {
      // Trailer section up to the empty line.
      for (;;) {
        while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
          if (!fill(pending.size() + 1)) return ReadResult::kClosed;
        }
        // An empty line ends the trailer section. The trailer fields are consumed but not stored,
        // so the next request starts at the right byte.
        bool last = lineEnd == 0;
        pending.erase(0, lineEnd + 2);
        if (last) return ReadResult::kOk;
      }
    }
    if (request.body.size() + chunkSize > kMaxBodyBytes) return ReadResult::kTooLarge;
    // Two bytes more than the chunk, for the CRLF that follows its data and is erased along with
    // it.
    if (!fill(chunkSize + 2)) return ReadResult::kClosed;
    request.body.append(pending, 0, chunkSize);
    pending.erase(0, chunkSize + 2);
  }
}

// Writes `response` for `request`; false when the connection must end afterwards.
bool WriteResponse(Channel& channel, ServerControl& control, const RecordedRequest& request,
                   HttpResponse& response) {
  const Fault& fault = response.fault;
  if (fault.delayMs > 0 && !control.Sleep(fault.delayMs)) return false;

  bool streamed = static_cast<bool>(response.source);
  int64_t length = streamed ? response.sourceLength : static_cast<int64_t>(response.body.size());
  bool noBody = request.method == "HEAD" || response.status == 204 || response.status == 304 ||
                response.status < 200;
  bool close = response.closeConnection || length < 0 || fault.contentLengthDelta != 0 ||
               fault.closeAfterBodyBytes >= 0 || fault.stallAfterBodyBytes >= 0;
  if (auto connection = request.Header("Connection")) {
    if (AsciiLower(*connection) == "close") close = true;
  } else if (request.version == "HTTP/1.0") {
    close = true;
  }

  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  if (!response.Has("Server")) head += "Server: qitong-devserver\r\n";
  if (!response.Has("Date")) head += "Date: " + HttpDate() + "\r\n";
  for (const auto& [name, value] : response.headers) {
    bool dropped = false;
    for (const std::string& drop : fault.droppedHeaders) dropped |= AsciiLower(drop) == AsciiLower(name);
    if (dropped) continue;
    std::string shown = value;
    if (fault.rangeTotalDelta != 0 && AsciiLower(name) == "content-range") {
      // "bytes FIRST-LAST/TOTAL" naming another total, as a server serving another file would.
      const std::size_t slash = shown.rfind('/');
      if (slash != std::string::npos && shown.compare(slash + 1, std::string::npos, "*") != 0) {
        const int64_t total = std::stoll(shown.substr(slash + 1)) + fault.rangeTotalDelta;
        shown = shown.substr(0, slash + 1) + std::to_string(total);
      }
    }
    head += name + ": " + shown + "\r\n";
  }
  if (length >= 0 && !response.Has("Content-Length") && !response.Has("Transfer-Encoding") &&
      response.status != 204 && response.status != 304 && response.status >= 200) {
    head += "Content-Length: " + std::to_string(length + fault.contentLengthDelta) + "\r\n";
  }
  for (const auto& line : fault.extraHeaderLines) head += line + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!channel.WriteAll(head)) return false;
  if (noBody) {
    if (close) channel.CloseGracefully();
    return !close;
  }

  uint64_t limit = length < 0 ? UINT64_MAX : static_cast<uint64_t>(length);
  bool cutByClose = false, cutByStall = false;
  if (fault.closeAfterBodyBytes >= 0 && static_cast<uint64_t>(fault.closeAfterBodyBytes) < limit) {
    limit = static_cast<uint64_t>(fault.closeAfterBodyBytes);
    cutByClose = true;
  }
  if (fault.stallAfterBodyBytes >= 0 && static_cast<uint64_t>(fault.stallAfterBodyBytes) <= limit) {
    limit = static_cast<uint64_t>(fault.stallAfterBodyBytes);
    cutByStall = true;
    cutByClose = false;
  }

  uint64_t sent = 0;
  std::string chunk;
  size_t step = 64 * 1024;
  int pauseMs = 0;
  if (fault.dripBytesPerSecond > 0) {
    // About ten writes a second, at least one byte each.
    step = std::max<size_t>(1, static_cast<size_t>(fault.dripBytesPerSecond) / 10);
    pauseMs = static_cast<int>(1000 * step / static_cast<size_t>(fault.dripBytesPerSecond));
  }
  while (sent < limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(step, limit - sent));
    chunk.clear();
    if (streamed) {
      if (!response.source(sent, want, chunk) || chunk.empty()) break;
      if (chunk.size() > want) chunk.resize(want);
    } else {
      chunk.assign(response.body, static_cast<size_t>(sent), want);
    }
    if (!channel.WriteAll(chunk)) return false;
    sent += chunk.size();
    if (pauseMs > 0 && sent < limit && !control.Sleep(pauseMs)) return false;
  }

  if (cutByStall) {
    channel.HoldOpen(fault.stallLimitMs);
    channel.CloseAbruptly();
    return false;
  }
  if (cutByClose) {
    channel.CloseAbruptly();
    return false;
  }
  if (close) {
    channel.CloseGracefully();
    return false;
  }
  return true;
}

}  // namespace

// The condition is checked again after each wake-up, so a spurious one does not shorten the sleep.
// True means that the full time passed without a stop.
bool ServerControl::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
  return !stopping_.load();
}

// Lets WriteResponse leave out its own Server, Date or Content-Length when the handler has set
// one.
bool HttpResponse::Has(std::string_view name) const {
  for (const auto& header : headers) {
    if (EqualsIgnoreCase(header.first, name)) return true;
  }
  return false;
}

// Borrows the TLS context, which must stay alive until Stop has returned.
HttpServer::HttpServer(SSL_CTX* tlsContext, RequestHandler handler, int keepAliveSeconds)
    : tlsContext_(tlsContext), handler_(std::move(handler)), keepAliveSeconds_(keepAliveSeconds) {}

HttpServer::~HttpServer() { Stop(); }

// Call it once for each host before Start, which makes threads just for the listeners that exist
// by then. Port 0 lets the system choose.
bool HttpServer::Bind(Host host, uint16_t port, std::string& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + strerror(errno);
    return false;
  }
  // Lets a new server take the same port while old connections to it are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
    ::close(fd);
    return false;
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  auto listener = std::make_unique<Listener>();
  listener->host = host;
  listener->fd = fd;
  // Read back from the socket, so a port chosen by the system is known to Port.
  listener->port = ntohs(address.sin_port);
  listeners_.push_back(std::move(listener));
  return true;
}

// Gives 0 for a host that was not bound.
uint16_t HttpServer::Port(Host host) const {
  for (const auto& listener : listeners_) {
    if (listener->host == host) return listener->port;
  }
  return 0;
}

void HttpServer::Start() {
  started_ = true;
  for (auto& listener : listeners_) {
    // The listener is held by a unique_ptr, so this pointer stays valid however listeners_ stores
    // its elements.
    Listener* raw = listener.get();
    listener->thread = std::thread([this, raw] { AcceptLoop(raw); });
  }
}

void HttpServer::AcceptLoop(Listener* listener) {
  BlockBrokenPipeSignal();
  while (!control_.Stopping()) {
    struct pollfd p = {listener->fd, POLLIN, 0};
    int r = ::poll(&p, 1, kSliceMs);
    // Covers the end of a slice and an interrupted poll; either way the stop flag is read again.
    if (r <= 0) continue;
    // Non-blocking, as Channel expects: it tries the call first and polls only when that would
    // block.
    int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Small writes, such as those of a dripped body, go out at once instead of being gathered.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Comes before the lock below, since it takes the same mutex itself.
    ReapFinished();
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    // A stop may have begun since the loop condition was read; no new connection thread is started
    // then.
    if (control_.Stopping()) {
      ::close(fd);
      break;
    }
    connections_.emplace_back();
    // A std::list keeps its elements in place, so the pointer survives later additions and the
    // splices in ReapFinished and Stop.
    Connection* connection = &connections_.back();
    connection->fd = fd;
    Host host = listener->host;
    // Assigned under the lock. Serve needs the same lock to set `done`, so ReapFinished cannot
    // find a finished connection whose thread is not stored yet.
    connection->thread = std::thread([this, host, connection] { Serve(host, connection); });
  }
}

// Moves the finished connections to a local list under the lock and joins them after releasing it,
// so other connections are not held up.
void HttpServer::ReapFinished() {
  std::list<Connection> finished;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->done) {
        // Taken before the splice, after which `it` belongs to the other list.
        auto next = std::next(it);
        finished.splice(finished.end(), connections_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : finished) {
    if (connection.thread.joinable()) connection.thread.join();
  }
}

// Runs one connection from first byte to close. The inner block destroys the channel, and with it
// the TLS state, while the descriptor is still open.
void HttpServer::Serve(Host host, Connection* connection) {
  BlockBrokenPipeSignal();
  int fd = connection->fd;
  {
    Channel channel(fd, control_.stopping_);
    bool tls = false;
    if (channel.SniffTls(tlsContext_, tls)) {
      // Lives as long as the connection, so bytes read beyond one request are there for the next.
      std::string pending;
      bool first = true;
      bool dropNext = false;  // the previous answer had Fault::closeKeptAlive
      for (;;) {
        RecordedRequest request;
        request.host = host;
        request.tls = tls;
        request.tlsResumed = channel.Resumed();
        bool continued = false;
        // The first request may take 10 seconds to begin; later ones get the keep-alive time.
        int idleMs = first ? 10000 : keepAliveSeconds_ * 1000;
        first = false;
        ReadResult result = ReadRequest(channel, pending, idleMs, request, continued);
        if (result == ReadResult::kClosed) break;
        if (result == ReadResult::kBad) {
          // After a refusal it is not known where the next request would start, so the connection
          // ends.
          channel.WriteAll(SimpleHead(400, "bad request\n", true));
          channel.CloseGracefully();
          break;
        }
        if (result == ReadResult::kTooLarge) {
          channel.WriteAll(SimpleHead(413, "request body too large\n", true));
          channel.CloseGracefully();
          break;
        }
        if (result == ReadResult::kHeadTooLarge) {
          channel.WriteAll(SimpleHead(431, "request header fields too large\n", true));
          channel.CloseGracefully();
          break;
        }
        // The request was read in full, so the client has sent it on a kept connection and then
        // sees that connection close, as when a keep-alive time runs out.
        if (dropNext) {
          // The connection is closed under the request, which is not handled nor answered.
          if (dropRecorder_) dropRecorder_(request);
          channel.CloseSilently();
          break;
        }
        HttpResponse response = handler_(request, control_);
        // The answer is thrown away when the server is stopping.
        if (control_.Stopping()) break;
        dropNext = response.fault.closeKeptAlive;
        if (!WriteResponse(channel, control_, request, response)) break;
      }
    }
  }
  // The descriptor is closed and marked -1 under the lock, so Stop cannot shut down a number that
  // the system has already given to another socket.
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  ::close(fd);
  connection->fd = -1;
  connection->done = true;
}

// Final: stopped_ is not reset, so a new run needs a new server, as Emulator::Start makes one. A
// second call does nothing.
void HttpServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  {
    // Set under the mutex that Sleep waits with; otherwise a sleeper could check the flag, miss
    // the notification and sleep its full time.
    std::lock_guard<std::mutex> lock(control_.mutex_);
    control_.stopping_ = true;
  }
  control_.wake_.notify_all();
  // The accept threads are joined first, so no connection can be added while the list below is
  // emptied.
  for (auto& listener : listeners_) {
    if (listener->thread.joinable()) listener->thread.join();
    if (listener->fd >= 0) ::close(listener->fd);
    listener->fd = -1;
  }
  std::list<Connection> all;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto& connection : connections_) {
      // Wakes threads that are polling their socket, so they need not wait out the slice.
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
    }
    // Taken out of the shared list so that the joins happen without the lock. Each Serve needs
    // that lock to finish, and joining while holding it would deadlock.
    all.splice(all.end(), connections_);
  }
  for (auto& connection : all) {
    if (connection.thread.joinable()) connection.thread.join();
  }
}

// A code that is not listed still gets a well-formed status line: 418 is sent as "HTTP/1.1 418
// Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace qitong::devserver

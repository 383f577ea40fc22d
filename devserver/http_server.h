// A small HTTP/1.1 server over OpenSSL (or plain TCP) that records requests byte for byte.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devserver/emulator.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace qitong::devserver {

// Stop-aware waiting for handlers: every wait ends early when the server stops.
class ServerControl {
 public:
  // Sleeps `ms`; false when the server began stopping (then the handler should return at once).
  bool Sleep(int ms);
  bool Stopping() const { return stopping_.load(); }

 private:
  friend class HttpServer;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// An answer. The writer adds "Server", "Content-Length" (unless the handler set one or the
// length is unknown) and "Connection: close" when it closes afterwards.
struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  std::string body;
  // A streamed body instead of `body`: fills `out` with up to `maxBytes` bytes from `offset`;
  // returns false when there is nothing more (for a body of unknown length) or on failure.
  std::function<bool(uint64_t offset, size_t maxBytes, std::string& out)> source;
  int64_t sourceLength = 0;  // bytes `source` gives; -1: unknown (the connection closes at end)
  bool closeConnection = false;
  Fault fault;  // applied by the writer (delay, drip, stall, close, wrong length)

  void Add(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  bool Has(std::string_view name) const;
};

// Called on a connection thread for every complete request; the request is already recorded
// when the caller wishes (the handler does it). Must not throw.
using RequestHandler = std::function<HttpResponse(const RecordedRequest&, ServerControl&)>;
// Called on a connection thread for a request the server reads and drops without handling it
// (Fault::closeKeptAlive), so that the record still shows it. Must not throw.
using DropRecorder = std::function<void(const RecordedRequest&)>;

class HttpServer {
 public:
  // `tlsContext` is not owned and must outlive the server; nullptr serves plain HTTP only.
  HttpServer(SSL_CTX* tlsContext, RequestHandler handler, int keepAliveSeconds);
  ~HttpServer();  // Stop()s

  // Set before Start: where the requests dropped by Fault::closeKeptAlive are recorded.
  void SetDropRecorder(DropRecorder recorder) { dropRecorder_ = std::move(recorder); }
  // Binds 127.0.0.1:`port` (0: ephemeral) for `host`. Call before Start. False with `error`.
  bool Bind(Host host, uint16_t port, std::string& error);
  uint16_t Port(Host host) const;
  // Starts the accept threads.
  void Start();
  // Ends everything at once: listeners, connections, waits in handlers; joins every thread.
  void Stop();

 private:
  struct Listener {
    Host host;
    int fd = -1;
    uint16_t port = 0;
    std::thread thread;
  };
  struct Connection {
    int fd = -1;
    bool done = false;
    std::thread thread;
  };

  void AcceptLoop(Listener* listener);
  void Serve(Host host, Connection* connection);
  void ReapFinished();

  SSL_CTX* tlsContext_;
  RequestHandler handler_;
  DropRecorder dropRecorder_;
  int keepAliveSeconds_;
  ServerControl control_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::mutex connectionsMutex_;
  std::list<Connection> connections_;
  bool started_ = false;
  bool stopped_ = false;
};

// Reason phrase of a status code ("OK", "Not Found", ...).
const char* ReasonPhrase(int status);

}  // namespace qitong::devserver

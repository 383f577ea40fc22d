// SlowLink: one thread that polls the listener and both sockets of every connection, and keeps
// for each direction of a connection a queue of the chunks read, each with the time it is due
// at the other side.
#include "tests/support/slow_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qitong::testutil {
namespace {

using Clock = std::chrono::steady_clock;

// What one direction of a connection holds on its way before it stops reading from its source,
// as a TCP window would: enough for about 80 MB/s at 50 ms of round trip.
constexpr size_t kWindowBytes = 4u << 20;
constexpr size_t kReadBytes = 64u << 10;

void CloseAbruptly(int fd) {
  if (fd < 0) return;
  struct linger hard = {1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// One chunk on its way: bytes, or the end of the stream (the source closed its side), or a reset
// (the source's connection broke).
struct Chunk {
  enum Kind { kData, kEnd, kReset } kind = kData;
  std::string bytes;
  size_t written = 0;
  Clock::time_point due;
};

// One direction of a connection: from the socket `from` to the socket `to`.
struct Direction {
  int* from = nullptr;
  int* to = nullptr;
  std::deque<Chunk> queue;
  size_t queuedBytes = 0;
  bool readDone = false;       // the source ended; its end (or reset) is queued
  bool finished = false;       // the end was passed on: `to` is shut for writing
  bool writeBlocked = false;   // `to` took no more bytes; wait until it is writable
  Clock::time_point linkFree;  // with a rate: when the link may start the next chunk
};

struct Connection {
  int client = -1;
  int server = -1;
  bool connecting = true;  // the socket to the target is not connected yet
  bool broken = false;     // to be closed abruptly
  Clock::time_point opened;
  Direction up;    // client to server
  Direction down;  // server to client

  Connection() {
    up.from = &client;
    up.to = &server;
    down.from = &server;
    down.to = &client;
  }
  bool Done() const { return broken || (up.finished && down.finished); }
};

}  // namespace

class SlowLink::Impl {
 public:
  ~Impl() { Stop(); }

  bool Start(const SlowLinkOptions& options, std::string& error) {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (thread_.joinable()) {
      error = "the link already runs";
      return false;
    }
    options_ = options;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(options.targetPort);
    if (::inet_pton(AF_INET, options.targetHost.c_str(), &target.sin_addr) != 1 ||
        options.targetPort == 0) {
      error = "the target must be an IPv4 address and a port";
      return false;
    }
    target_ = target;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.listenPort);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
      error = "cannot listen on 127.0.0.1:" + std::to_string(options.listenPort) + ": " +
              std::strerror(errno);
      if (listener_ >= 0) ::close(listener_);
      listener_ = -1;
      return false;
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping_ = false;
    connectionsCarried = 0;
    bytesUp = 0;
    bytesDown = 0;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (Connection& connection : connections_) {
      CloseAbruptly(connection.client);
      CloseAbruptly(connection.server);
    }
    connections_.clear();
    ::close(listener_);
    ::close(wake_);
    listener_ = wake_ = -1;
  }

  uint16_t Port() const { return port_; }

  std::atomic<int> connectionsCarried{0};
  std::atomic<int64_t> bytesUp{0};
  std::atomic<int64_t> bytesDown{0};

 private:
  Clock::duration HalfTrip() const {
    return std::chrono::microseconds(options_.roundTripMs * 500LL);
  }
  Clock::duration RoundTrip() const { return std::chrono::milliseconds(options_.roundTripMs); }

  void Run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
      const Clock::time_point now = Clock::now();
      for (Connection& connection : connections_) {
        Deliver(connection, connection.up, now, bytesUp);
        Deliver(connection, connection.down, now, bytesDown);
      }
      for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->Done()) {
          ++it;
          continue;
        }
        if (it->broken) {
          CloseAbruptly(it->client);
          CloseAbruptly(it->server);
        } else {
          ::close(it->client);
          ::close(it->server);
        }
        it = connections_.erase(it);
      }

      // What to wait for, and until when.
      fds.clear();
      fds.push_back({wake_, POLLIN, 0});
      fds.push_back({listener_, POLLIN, 0});
      std::optional<Clock::time_point> next;
      auto wakeAt = [&next](const Direction& direction) {
        if (direction.queue.empty() || direction.writeBlocked) return;
        const Clock::time_point due = direction.queue.front().due;
        if (!next || due < *next) next = due;
      };
      for (Connection& connection : connections_) {
        short clientEvents = 0;
        short serverEvents = 0;
        if (!connection.up.readDone && connection.up.queuedBytes < kWindowBytes)
          clientEvents |= POLLIN;
        if (connection.down.writeBlocked) clientEvents |= POLLOUT;
        if (connection.connecting) {
          serverEvents |= POLLOUT;
        } else {
          if (!connection.down.readDone && connection.down.queuedBytes < kWindowBytes)
            serverEvents |= POLLIN;
          if (connection.up.writeBlocked) serverEvents |= POLLOUT;
        }
        // A socket with nothing to wait for is left out (a negative descriptor), or a hang-up
        // that poll always reports would wake the loop over and over.
        fds.push_back({clientEvents != 0 ? connection.client : -1, clientEvents, 0});
        fds.push_back({serverEvents != 0 ? connection.server : -1, serverEvents, 0});
        wakeAt(connection.up);
        wakeAt(connection.down);
      }
      timespec timeout{};
      timespec* wait = nullptr;
      if (next) {
        const auto left = std::max<Clock::duration>(Clock::duration::zero(), *next - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        wait = &timeout;
      }
      if (::ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
      }
      // Connections first, in the order of `fds`, then new ones (which have no entry yet).
      size_t index = 2;
      const Clock::time_point readAt = Clock::now();
      for (Connection& connection : connections_) {
        const short clientEvents = fds[index++].revents;
        const short serverEvents = fds[index++].revents;
        if (connection.connecting && serverEvents != 0) {
          int error = 0;
          socklen_t length = sizeof error;
          ::getsockopt(connection.server, SOL_SOCKET, SO_ERROR, &error, &length);
          if (error != 0) {
            connection.broken = true;
            continue;
          }
          connection.connecting = false;
          int one = 1;
          ::setsockopt(connection.server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        // Writable, or broken (the next write tells which).
        constexpr short kWritable = POLLOUT | POLLERR | POLLHUP;
        if (clientEvents & kWritable) connection.down.writeBlocked = false;
        if (!connection.connecting && (serverEvents & kWritable))
          connection.up.writeBlocked = false;
        if (clientEvents & (POLLIN | POLLHUP | POLLERR)) Read(connection, connection.up, readAt);
        if (!connection.connecting && (serverEvents & (POLLIN | POLLHUP | POLLERR)))
          Read(connection, connection.down, readAt);
      }
      if (fds[1].revents & POLLIN) Accept(readAt);
    }
  }

  void Accept(Clock::time_point now) {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) return;
      ++connectionsCarried;
      int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connections_.emplace_back();
      Connection& connection = connections_.back();
      connection.client = client;
      connection.server = server;
      connection.opened = now;
      connection.up.linkFree = connection.down.linkFree = now;
      if (server < 0 ||
          (::connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) != 0 &&
           errno != EINPROGRESS)) {
        connection.broken = true;
      }
    }
  }

  // Reads what the source of `direction` has and queues it with the time it is due.
  void Read(Connection& connection, Direction& direction, Clock::time_point now) {
    if (direction.readDone || connection.broken) return;
    size_t want = kReadBytes;
    if (options_.bytesPerSecond > 0) {
      // Small pieces under a rate, so that bytes arrive smoothly rather than in bursts.
      want =
          std::clamp<size_t>(static_cast<size_t>(options_.bytesPerSecond / 50), 1024, kReadBytes);
    }
    Chunk chunk;
    chunk.bytes.resize(want);
    const ssize_t got = ::recv(*direction.from, chunk.bytes.data(), want, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got > 0) {
      chunk.bytes.resize(static_cast<size_t>(got));
    } else {
      chunk.bytes.clear();
      chunk.kind = got == 0 ? Chunk::kEnd : Chunk::kReset;
      direction.readDone = true;
    }
    // Nothing moves before the connection's handshake round trip has passed.
    Clock::time_point leaves = std::max(now, connection.opened + RoundTrip());
    if (options_.bytesPerSecond > 0) {
      leaves = std::max(leaves, direction.linkFree);
      const auto sending = std::chrono::nanoseconds(static_cast<int64_t>(chunk.bytes.size()) *
                                                    1000000000LL / options_.bytesPerSecond);
      leaves += sending;
      direction.linkFree = leaves;
    }
    chunk.due = leaves + HalfTrip();
    direction.queuedBytes += chunk.bytes.size();
    direction.queue.push_back(std::move(chunk));
  }

  // Passes on every chunk of `direction` that is due, in order, as far as the target takes it.
  void Deliver(Connection& connection, Direction& direction, Clock::time_point now,
               std::atomic<int64_t>& counter) {
    while (!connection.broken && !connection.connecting && !direction.writeBlocked &&
           !direction.queue.empty() && direction.queue.front().due <= now) {
      Chunk& chunk = direction.queue.front();
      if (chunk.kind == Chunk::kReset) {
        connection.broken = true;
        return;
      }
      if (chunk.kind == Chunk::kEnd) {
        ::shutdown(*direction.to, SHUT_WR);
        direction.finished = true;
        direction.queue.pop_front();
        continue;
      }
      const ssize_t sent = ::send(*direction.to, chunk.bytes.data() + chunk.written,
                                  chunk.bytes.size() - chunk.written, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          direction.writeBlocked = true;
        } else {
          connection.broken = true;  // the receiving side is gone: both ends see a reset
        }
        return;
      }
      chunk.written += static_cast<size_t>(sent);
      counter += sent;
      if (chunk.written < chunk.bytes.size()) {
        direction.writeBlocked = true;
        return;
      }
      direction.queuedBytes -= chunk.bytes.size();
      direction.queue.pop_front();
    }
  }

  SlowLinkOptions options_;
  sockaddr_in target_{};
  int listener_ = -1;
  int wake_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex controlMutex_;
  std::thread thread_;
  std::list<Connection> connections_;  // the link's thread only (and Stop after the join)
};

SlowLink::SlowLink() : impl_(std::make_unique<Impl>()) {}
SlowLink::~SlowLink() { Stop(); }

bool SlowLink::Start(const SlowLinkOptions& options, std::string& error) {
  return impl_->Start(options, error);
}
void SlowLink::Stop() { impl_->Stop(); }
uint16_t SlowLink::Port() const { return impl_->Port(); }
std::string SlowLink::HostAndPort() const { return "127.0.0.1:" + std::to_string(Port()); }
int SlowLink::ConnectionsCarried() const { return impl_->connectionsCarried.load(); }
int64_t SlowLink::BytesUp() const { return impl_->bytesUp.load(); }
int64_t SlowLink::BytesDown() const { return impl_->bytesDown.load(); }
void SlowLink::ResetCounts() {
  impl_->connectionsCarried = 0;
  impl_->bytesUp = 0;
  impl_->bytesDown = 0;
}

}  // namespace qitong::testutil

// A plain TCP server on 127.0.0.1 for transport tests that need exact control of the bytes
// (malformed answers) or a real forward proxy (absolute-form requests and CONNECT tunnels).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qitong::testing {

// Thread rules: the handler runs on one thread per connection; Heads() and Stop() may be called
// from the test thread at any time. Stop() ends every connection at once and joins all threads.
class RawTcpServer {
 public:
  // Gets the connection's socket and the request head it sent (up to and including the empty
  // line); writes whatever answer it likes. The connection is closed when it returns.
  using Handler = std::function<void(int fd, const std::string& head)>;

  ~RawTcpServer() { Stop(); }

  bool Start(Handler handler) {
    handler_ = std::move(handler);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
  }

  void Stop() {
    if (stopping_.exchange(true)) return;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    for (auto& thread : connectionThreads_) thread.join();
    if (listener_ >= 0) ::close(listener_);
  }

  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> Heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

  bool Stopping() const { return stopping_.load(); }

  // Writes all bytes; false when the peer is gone.
  static bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Relays bytes both ways between two sockets until one side closes or the server stops.
  void Relay(int a, int b) const {
    char buffer[16384];
    while (!stopping_.load()) {
      pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(fds, 2, 200) < 0) return;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        if (!SendAll(fds[1 - i].fd, std::string(buffer, static_cast<std::size_t>(n)))) return;
      }
    }
  }

  // A connected socket to 127.0.0.1:port, or -1.
  static int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

 private:
  void AcceptLoop() {
    while (!stopping_.load()) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_.load()) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      connectionThreads_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::string head;
    char c;
    while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
      if (::recv(fd, &c, 1, 0) != 1) break;
      head += c;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      heads_.push_back(head);
    }
    if (!head.empty()) handler_(fd, head);
    std::lock_guard<std::mutex> lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    std::erase(open_, fd);
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<int> open_;
  std::thread acceptThread_;
  std::vector<std::thread> connectionThreads_;
};

// A forward proxy on a RawTcpServer: CONNECT to 127.0.0.1 is tunnelled; an absolute-form
// request is answered by the proxy itself with "proxied" (the test reads what it received).
inline void ServeAsProxy(RawTcpServer& server, int fd, const std::string& head) {
  if (head.rfind("CONNECT 127.0.0.1:", 0) == 0) {
    const auto colon = head.find(':');
    const int port = std::stoi(head.substr(colon + 1));
    const int upstream = RawTcpServer::ConnectLoopback(port);
    if (upstream < 0) {
      RawTcpServer::SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    server.Relay(fd, upstream);
    ::close(upstream);
    return;
  }
  RawTcpServer::SendAll(fd,
                        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
}

}  // namespace qitong::testing

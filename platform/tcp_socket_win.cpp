// Loopback server sockets over winsock and WSAPoll.
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace qitong::platform {
namespace {

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET Sock(int fd) { return static_cast<SOCKET>(fd); }

}  // namespace

int ListenOnLoopback(std::uint16_t port, std::uint16_t& bound, std::string& error) {
  StartWinsock();
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = "socket: error " + std::to_string(WSAGetLastError());
    return -1;
  }
  // SO_EXCLUSIVEADDRUSE: on Windows SO_REUSEADDR would let another program take the same port.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 64) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": error " +
            std::to_string(WSAGetLastError());
    closesocket(s);
    return -1;
  }
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  bound = ntohs(address.sin_port);
  return static_cast<int>(s);
}

int AcceptConnection(int listener) {
  const SOCKET s = accept(Sock(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return -1;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<int>(s);
}

std::int64_t SocketReceive(int fd, void* data, std::size_t size, bool peek) {
  const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
  const int n = recv(Sock(fd), static_cast<char*>(data), chunk, peek ? MSG_PEEK : 0);
  if (n >= 0) return n;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR ? kSocketWouldBlock : -1;
}

std::int64_t SocketSend(int fd, const void* data, std::size_t size) {
  const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
  const int n = send(Sock(fd), static_cast<const char*>(data), chunk, 0);
  if (n > 0) return n;
  if (n == 0) return kSocketWouldBlock;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR ? kSocketWouldBlock : -1;
}

int WaitForSocket(int fd, bool forWrite, int ms) {
  WSAPOLLFD p{};
  p.fd = Sock(fd);
  p.events = forWrite ? POLLWRNORM : POLLRDNORM;
  const int r = WSAPoll(&p, 1, ms);
  if (r > 0) return 1;
  return r == 0 ? 0 : -1;
}

void ShutdownSocketWrite(int fd) { shutdown(Sock(fd), SD_SEND); }
void ShutdownSocket(int fd) { shutdown(Sock(fd), SD_BOTH); }

void ResetSocketAtClose(int fd) {
  linger hard{};
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(Sock(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

void CloseSocket(int fd) { closesocket(Sock(fd)); }

void IgnoreBrokenPipeSignalIfDefault() {}

void BlockBrokenPipeSignal() {}

}  // namespace qitong::platform

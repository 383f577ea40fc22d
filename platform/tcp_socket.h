// The sockets of a loopback TCP server: listening, accepting, non-blocking reads and writes with
// waits. Descriptors are ints on every system (a winsock SOCKET fits one, as OpenSSL's
// SSL_set_fd assumes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qitong::platform {

// A read or write that would have to wait.
constexpr std::int64_t kSocketWouldBlock = -2;

// A socket listening on 127.0.0.1:`port` (0: a free port, told in `bound`), not inherited by
// child processes; -1 with `error` set on failure.
int ListenOnLoopback(std::uint16_t port, std::uint16_t& bound, std::string& error);

// The next connection of `listener`, non-blocking, not inherited, with TCP_NODELAY; -1 when none
// is waiting or it failed.
int AcceptConnection(int listener);

// recv / send of up to `size` bytes: the count (> 0), 0 at the end of the stream (reads),
// kSocketWouldBlock, or -1 on an error. A write to a peer that hung up is an error, never a
// signal. `peek` leaves the bytes to be read again.
std::int64_t SocketReceive(int fd, void* data, std::size_t size, bool peek = false);
std::int64_t SocketSend(int fd, const void* data, std::size_t size);

// Waits up to `ms` for `fd` to be readable (or writable with `forWrite`): 1 ready (or an error
// to be told by the next call), 0 on timeout, -1 on failure.
int WaitForSocket(int fd, bool forWrite, int ms);

// shutdown(SHUT_WR), shutdown(SHUT_RDWR), a reset at close (SO_LINGER 0), close.
void ShutdownSocketWrite(int fd);
void ShutdownSocket(int fd);
void ResetSocketAtClose(int fd);
void CloseSocket(int fd);

// Ignores SIGPIPE for the whole process unless a handler is set already. Nothing to do on
// Windows.
void IgnoreBrokenPipeSignalIfDefault();

// Keeps a write to a peer that hung up from ending the process (SIGPIPE): blocked for the
// calling thread and the threads it starts afterwards. Nothing to do on Windows.
void BlockBrokenPipeSignal();

}  // namespace qitong::platform

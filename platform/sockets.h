// Sockets that a program this one starts does not inherit.
#pragma once

#include <cstdint>

namespace qitong::platform {

// A new socket of `family`, `type` and `protocol` (the socket() arguments), not inherited by
// child processes (close-on-exec; not inheritable on Windows). The socket's descriptor (a SOCKET
// on Windows), or -1.
std::intptr_t OpenPrivateSocket(int family, int type, int protocol);

}  // namespace qitong::platform

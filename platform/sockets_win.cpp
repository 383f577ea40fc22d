// Sockets without handle inheritance, over winsock.
#include "platform/sockets.h"

#include <winsock2.h>

namespace qitong::platform {

std::intptr_t OpenPrivateSocket(int family, int type, int protocol) {
  const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}

}  // namespace qitong::platform

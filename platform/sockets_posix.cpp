// Close-on-exec sockets.
#include "platform/sockets.h"

#include <sys/socket.h>

namespace qitong::platform {

std::intptr_t OpenPrivateSocket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

}  // namespace qitong::platform

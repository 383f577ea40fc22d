// The terminal through termios.
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace qitong::platform {

void PrepareCommandLineProcess() { std::signal(SIGXFSZ, SIG_IGN); }

bool IsTerminal(std::FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) != 0; }

bool WithoutEcho(std::FILE* in, const std::function<bool()>& read) {
  const int fd = ::fileno(in);
  termios saved{};
  const bool canHide = ::tcgetattr(fd, &saved) == 0;
  if (canHide) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &hidden);
  }
  const bool ok = read();
  if (canHide) ::tcsetattr(fd, TCSAFLUSH, &saved);
  return ok;
}

}  // namespace qitong::platform

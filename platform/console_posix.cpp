// The terminal through termios.
#include "platform/console.h"

#include <pthread.h>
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

namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void HoldStopRequests() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopRequest() {
  const sigset_t signals = StopSignals();
  int received = 0;
  sigwait(&signals, &received);
}

}  // namespace qitong::platform

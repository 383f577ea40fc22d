// qitong-slowlink: a slow link (tests/support/slow_link.h) between a client and a server on
// loopback, for scripts/bench and by hand.
//
//   qitong-slowlink --target HOST:PORT [--listen PORT] [--rtt-ms N] [--rate BYTES_PER_SECOND]
//
// Prints "listening 127.0.0.1:PORT" once it carries connections. SIGUSR1 prints the counts
// ("connections N up BYTES down BYTES"); SIGINT or SIGTERM prints them and ends the program.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/slow_link.h"

namespace {

constexpr const char* kUsage =
    "usage: qitong-slowlink --target HOST:PORT [--listen PORT] [--rtt-ms N] [--rate BYTES_PER_S]\n"
    "  --target HOST:PORT  where every connection goes (an IPv4 address)\n"
    "  --listen PORT       port on 127.0.0.1 to listen on (default: a free one)\n"
    "  --rtt-ms N          round trip time in milliseconds (default 50)\n"
    "  --rate N            bytes per second of each connection and direction (default: no limit)\n"
    "Prints \"listening 127.0.0.1:PORT\"; SIGUSR1 prints the counts, SIGINT/SIGTERM print them\n"
    "and end the program.\n";

bool ParseNumber(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

void PrintCounts(const qitong::testutil::SlowLink& link) {
  std::printf("connections %d up %lld down %lld\n", link.ConnectionsCarried(),
              static_cast<long long>(link.BytesUp()), static_cast<long long>(link.BytesDown()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qitong::testutil::SlowLinkOptions options;
  bool haveTarget = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "qitong-slowlink: %s needs a value\n%s", arg.c_str(), kUsage);
      return 2;
    }
    const char* value = argv[++i];
    long long number = 0;
    if (arg == "--target") {
      const std::string target = value;
      const auto colon = target.rfind(':');
      if (colon == std::string::npos || !ParseNumber(target.c_str() + colon + 1, number) ||
          number == 0 || number > 65535) {
        std::fprintf(stderr, "qitong-slowlink: --target wants HOST:PORT\n");
        return 2;
      }
      options.targetHost = target.substr(0, colon);
      options.targetPort = static_cast<uint16_t>(number);
      haveTarget = true;
    } else if (arg == "--listen" && ParseNumber(value, number) && number <= 65535) {
      options.listenPort = static_cast<uint16_t>(number);
    } else if (arg == "--rtt-ms" && ParseNumber(value, number) && number <= 60000) {
      options.roundTripMs = static_cast<int>(number);
    } else if (arg == "--rate" && ParseNumber(value, number)) {
      options.bytesPerSecond = number;
    } else {
      std::fprintf(stderr, "qitong-slowlink: bad option %s %s\n%s", arg.c_str(), value, kUsage);
      return 2;
    }
  }
  if (!haveTarget) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The signals are taken here by sigwait; the link's thread, started after this, blocks them too.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  qitong::testutil::SlowLink link;
  std::string error;
  if (!link.Start(options, error)) {
    std::fprintf(stderr, "qitong-slowlink: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening %s\n", link.HostAndPort().c_str());
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGPIPE) continue;
    PrintCounts(link);
    if (signal != SIGUSR1) break;
  }
  link.Stop();
  return 0;
}

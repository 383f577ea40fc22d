// Shared set-up of the transport tests: the emulator world of tests/support/emulator_test.h,
// whose configuration trusts the emulator's throw-away CA, and guards against hangs.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "devserver/emulator.h"
#include "tests/support/emulator_test.h"

namespace qitong::testutil {

// The emulator world (built-in demo fixture) and the addresses and records of the transport
// test endpoints.
class TransportTestBase : public EmulatorTest {
 protected:
  // "https://127.0.0.1:PORT" + path on the account listener.
  std::string Url(const std::string& path) const {
    return emulator_.BaseUrl(devserver::Host::kAccount) + path;
  }
  std::string PlainUrl(const std::string& path) const {
    return "http://" + emulator_.AccountHost() + path;
  }

  // The one request recorded so far (fails the test when there is not exactly one).
  devserver::RecordedRequest OnlyRequest() const {
    const auto requests = emulator_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? devserver::RecordedRequest{} : requests.back();
  }

  // The header lines of a recorded request without its "Host" line.
  static std::vector<std::string> LinesWithoutHost(const devserver::RecordedRequest& request) {
    std::vector<std::string> lines;
    for (const auto& line : request.headerLines) {
      if (line.rfind("Host: ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }
};

// Runs `call` on its own thread and waits at most `limit` for it: a guard against hangs only.
template <typename F>
bool FinishesWithin(std::chrono::seconds limit, F&& call) {
  auto done = std::async(std::launch::async, std::forward<F>(call));
  const bool finished = done.wait_for(limit) == std::future_status::ready;
  if (!finished) ADD_FAILURE() << "the call did not end in time";
  return finished;
}

// A loopback port with nothing listening on it (bound once by the system's choice, then freed).
inline int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace qitong::testutil

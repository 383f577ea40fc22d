// The emulator and a client that hangs up before the answer: the server's TLS writes to the
// closed connection must never raise SIGPIPE in the process, whatever handler the process has.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "devserver/emulator.h"

namespace qitong::devserver {
namespace {

std::atomic<int> brokenPipeSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CountBrokenPipe(int) { brokenPipeSignals.fetch_add(1); }

// Connects over TLS 1.2 (no session tickets come after the handshake, so nothing is left
// unread and closing sends an orderly FIN, not a reset), sends `request` and closes the socket
// without waiting for the answer. False when the connection could not be made.
bool SendAndHangUp(const std::string& host, const std::string& caFile, const std::string& request) {
  const std::size_t colon = host.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(host.substr(colon + 1))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
  SSL* ssl = SSL_new(context);
  bool sent = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
    sent = SSL_write(ssl, request.data(), static_cast<int>(request.size())) ==
           static_cast<int>(request.size());
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(fd);
  return sent;
}

// The number of threads of this process.
std::size_t ThreadCount() {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Waits until the process has no more than `count` threads; false after ten seconds.
bool WaitForThreadCount(std::size_t count) {
  for (int i = 0; i < 1000; ++i) {
    if (ThreadCount() <= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(DevserverBrokenPipe, AnswersToAClientThatHungUpRaiseNoSignal) {
  Emulator emulator;
  ASSERT_TRUE(emulator.Start(Options{})) << emulator.LastError();
  // The answer waits until the client is surely gone; writing it then meets a reset.
  Fault late;
  late.delayMs = 300;
  emulator.SetFault("/mydisk.php", late, Host::kAccount);

  // A handler of its own, as a test framework installs: it would be called for every SIGPIPE
  // the process receives.
  struct sigaction counting {};
  counting.sa_handler = CountBrokenPipe;
  sigemptyset(&counting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &counting, &previous), 0);
  brokenPipeSignals.store(0);
  const std::size_t idleThreads = ThreadCount();

  const std::string request = "GET /mydisk.php HTTP/1.1\r\nHost: " + emulator.AccountHost() +
                              "\r\nConnection: close\r\n\r\n";
  constexpr int kClients = 3;
  for (int i = 0; i < kClients; ++i) {
    EXPECT_TRUE(SendAndHangUp(emulator.AccountHost(), emulator.CaCertPath(), request));
  }
  ASSERT_TRUE(emulator.WaitForRequests(kClients, 10000));
  // Each connection's thread ends once it has written its answer to the closed client (a stop
  // would cut the wait short and skip the writes).
  EXPECT_TRUE(WaitForThreadCount(idleThreads));
  emulator.Stop();

  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(brokenPipeSignals.load(), 0);
}

}  // namespace
}  // namespace qitong::devserver

// Kept-alive connections: the requests of a thread share one connection (counted by the slow
// link between the client and the emulator), certificates are still checked, and a request whose
// kept-alive connection the server closed is sent again only when that is safe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "api/client.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "net/curl_transfer.h"
#include "net/url_parts.h"
#include "tests/integration/api_test_support.h"
#include "tests/support/slow_link.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;
using devserver::Fault;
using devserver::Host;

class ConnectionReuseTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","description":"","files":[]}])",
        R"([{"id":"48100001","name":"a.txt","content":"hello"}])");
  }

  // Starts a slow link towards the emulator's account host and points the client at it.
  void UseSlowLink(testutil::SlowLink& link, uint16_t targetPort, int roundTripMs,
                   uint16_t listenPort = 0) {
    testutil::SlowLinkOptions options;
    options.targetPort = targetPort;
    options.listenPort = listenPort;
    options.roundTripMs = roundTripMs;
    std::string error;
    ASSERT_TRUE(link.Start(options, error)) << error;
    UseAccountHost(link.HostAndPort());
  }

  uint16_t AccountPort() const { return PortOf(emulator_); }

  static uint16_t PortOf(const devserver::Emulator& emulator) {
    return static_cast<uint16_t>(net::PortOfUrl(emulator.BaseUrl(Host::kAccount)));
  }

  // The "/doupload.php" requests recorded so far whose body starts with `task`.
  size_t DiskRequests(const std::string& task) const {
    size_t count = 0;
    for (const std::string& body : DiskBodies()) count += body.rfind(task, 0) == 0 ? 1 : 0;
    return count;
  }
};

TEST_F(ConnectionReuseTest, ASequenceOfServiceRequestsUsesOneConnectionThroughASlowLink) {
  testutil::SlowLink link;
  UseSlowLink(link, AccountPort(), 20);
  ASSERT_TRUE(client_.CheckSession().Ok());
  ASSERT_TRUE(client_.FolderInfo("5100001").Ok());
  ASSERT_TRUE(client_.CreateFolder("-1", "新建"_gbk, "").Ok());
  ASSERT_TRUE(client_.FileInfo("48100001").Ok());
  ASSERT_TRUE(client_.SetFileDescription("48100001", "说明"_gbk).Ok());
  EXPECT_EQ(emulator_.Requests().size(), 5u);
  EXPECT_EQ(link.ConnectionsCarried(), 1);
}

// Another thread has connections of its own; its first one resumes the TLS session of the
// first thread's instead of a full handshake.
TEST_F(ConnectionReuseTest, ANewConnectionResumesTheTlsSessionOfAnother) {
  ASSERT_TRUE(client_.CheckSession().Ok());
  std::thread other([this] { EXPECT_TRUE(client_.CheckSession().Ok()); });
  other.join();
  const auto requests = emulator_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].tlsResumed);
  EXPECT_TRUE(requests[1].tlsResumed);
}

// The kept-alive connection stays open after the exchange; a program the client starts must not
// inherit it (nor any other network socket of the process).
TEST_F(ConnectionReuseTest, KeptAliveConnectionsAreClosedOnExec) {
  ASSERT_TRUE(client_.CheckSession().Ok());
  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
        (domain != AF_INET && domain != AF_INET6)) {
      continue;
    }
    ++sockets;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "socket " << fd << " is inherited";
  }
  EXPECT_GT(sockets, 0);
}

// A session and a kept-alive connection to the link's address do not let a server that the
// client does not trust in: once the old connection is gone, the next one checks the
// certificate again (the new server does not know the old TLS session and asks for a full
// handshake).
TEST_F(ConnectionReuseTest, AnUntrustedCertificateIsRefusedAfterATrustedSessionAtTheSameAddress) {
  uint16_t port = 0;
  {
    testutil::SlowLink trusted;
    UseSlowLink(trusted, AccountPort(), 10);
    ASSERT_TRUE(client_.CheckSession().Ok());
    port = trusted.Port();
  }  // its connections end with it
  devserver::Emulator untrusted;
  devserver::Options options;
  options.untrustedCertificate = true;
  ASSERT_TRUE(untrusted.Start(options)) << untrusted.LastError();
  testutil::SlowLink link;
  UseSlowLink(link, PortOf(untrusted), 10, port);
  const auto refused = client_.CheckSession();
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Error().Kind, ServiceErrorKind::kNoAnswer);
  EXPECT_EQ(link.ConnectionsCarried(), 1);
  EXPECT_TRUE(untrusted.Requests().empty());

  net::TransferRequest request;
  request.url = "https://" + link.HostAndPort() + "/test/echo";
  EXPECT_EQ(net::PerformTransfer(request).error, net::TransferError::kCertificate);
}

// The server ends the kept-alive connection of the first answer when the next request arrives
// on it, without answering (Fault::closeKeptAlive): a GET or HEAD goes again, once, on a new
// connection; a request that may have been acted on does not.
TEST_F(ConnectionReuseTest, ARequestMeetingAClosedKeptAliveConnectionIsRepeatedOnlyWhenSafe) {
  const std::string body = "task=18&folder_id=5100001";
  const struct {
    const char* name;
    std::string verb;
    bool inMemoryBody;
    bool streamedBody;
    bool repeated;
  } cases[] = {
      {"GET", "GET", false, false, true},
      {"HEAD", "HEAD", false, false, true},
      {"POST with a body", "POST", true, false, false},
      {"POST with a streamed body", "POST", false, true, false},
      {"POST without a body", "POST", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emulator_.ClearRequests();
    Fault fault;
    fault.closeKeptAlive = true;
    fault.remaining = 1;
    emulator_.SetFault("/test/status", fault);
    net::TransferRequest first;
    first.url = emulator_.BaseUrl(Host::kAccount) + "/test/status?code=200&body=first";
    ASSERT_TRUE(net::PerformTransfer(first).Ok());

    net::TransferRequest second;
    second.url = emulator_.BaseUrl(Host::kAccount) + "/test/echo";
    second.verb = c.verb;
    if (c.inMemoryBody) second.body = body;
    if (c.streamedBody) {
      size_t given = 0;
      second.bodySize = static_cast<std::int64_t>(body.size());
      second.bodySource = [&body, given](char* buffer, size_t capacity) mutable {
        const size_t n = std::min(capacity, body.size() - given);
        body.copy(buffer, n, given);
        given += n;
        return n;
      };
    }
    const net::TransferResult result = net::PerformTransfer(second);
    const auto echoes = emulator_.RequestsTo("/test/echo");
    if (c.repeated) {
      EXPECT_TRUE(result.Ok()) << result.errorText;
      EXPECT_EQ(echoes.size(), 2u);  // dropped once, answered on the new connection
    } else {
      EXPECT_EQ(result.error, net::TransferError::kNetwork);
      EXPECT_EQ(echoes.size(), 1u);  // it reached the server once and was never sent again
    }
    for (const auto& echo : echoes) EXPECT_EQ(echo.method, c.verb);
    emulator_.ClearFaults();
  }
}

// A GET is sent again once per exchange, not once per hop: when the first hop and then the hop
// its redirect leads to both meet a kept-alive connection that the server closes, the exchange
// ends as a network failure after the one repeat.
TEST_F(ConnectionReuseTest, ARedirectedGetIsRepeatedOnceWhateverHopMeetsADeadConnection) {
  Fault fault;
  fault.closeKeptAlive = true;
  fault.remaining = 1;
  emulator_.SetFault("/test/status", fault);
  Fault everyRedirect;
  everyRedirect.closeKeptAlive = true;
  emulator_.SetFault("/test/redirect", everyRedirect);
  net::TransferRequest first;
  first.url = emulator_.BaseUrl(Host::kAccount) + "/test/status?code=200&body=first";
  ASSERT_TRUE(net::PerformTransfer(first).Ok());

  net::TransferRequest redirected;
  redirected.url = emulator_.BaseUrl(Host::kAccount) + "/test/redirect?n=0&code=302";
  const net::TransferResult result = net::PerformTransfer(redirected);
  EXPECT_EQ(result.error, net::TransferError::kNetwork) << result.errorText;
  // The first hop: dropped, then answered on a new connection; the second: dropped, not repeated.
  EXPECT_EQ(emulator_.RequestsTo("/test/redirect").size(), 2u);
  EXPECT_EQ(emulator_.RequestsTo("/test/echo").size(), 1u);
}

// The scripted host drops the request after an answer with closeKeptAlive as the emulator does,
// and records it too: the GET shows twice, dropped and then answered on a new connection.
TEST_F(ConnectionReuseTest, TheScriptedHostRecordsTheRequestItDrops) {
  devserver::ScriptedHost* host = StartScriptedHost();
  ASSERT_NE(host, nullptr) << LastError();
  devserver::ScriptedAnswer closing;
  closing.body = "first";
  closing.fault.closeKeptAlive = true;
  host->Script("/first", {closing});
  devserver::ScriptedAnswer plain;
  plain.body = "second";
  host->Script("/second", {plain});

  net::TransferRequest first;
  first.url = "https://" + host->Host() + "/first";
  ASSERT_TRUE(net::PerformTransfer(first).Ok());
  net::TransferRequest second;
  second.url = "https://" + host->Host() + "/second";
  const net::TransferResult result = net::PerformTransfer(second);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  EXPECT_EQ(result.body, "second");
  EXPECT_EQ(host->RequestsTo("/first").size(), 1u);
  EXPECT_EQ(host->RequestsTo("/second").size(), 2u);
}

TEST_F(ConnectionReuseTest, AFolderIsNotCreatedTwiceWhenItsKeptAliveConnectionWasClosed) {
  Fault fault;
  fault.closeKeptAlive = true;
  fault.remaining = 1;
  emulator_.SetFault("/mydisk.php", fault);
  ASSERT_TRUE(client_.CheckSession().Ok());
  const auto created = client_.CreateFolder("-1", "新建"_gbk, "");
  // The request reached the service once, which dropped it; the client says so.
  EXPECT_EQ(DiskRequests("task=2&"), 1u);
  EXPECT_FALSE(emulator_.FindFolderByName("新建").has_value());
  ASSERT_FALSE(created.Ok());
  EXPECT_EQ(created.Error().Kind, ServiceErrorKind::kNoAnswer);

  // The next request goes on a new connection and is answered.
  EXPECT_TRUE(client_.CreateFolder("-1", "新建"_gbk, "").Ok());
  EXPECT_EQ(DiskRequests("task=2&"), 2u);
  EXPECT_TRUE(emulator_.FindFolderByName("新建").has_value());
}

}  // namespace
}  // namespace qitong::api

// Why the service cannot be reached, told apart against real endpoints: a server whose
// certificate comes from a CA the client does not trust, a host name that does not resolve, a
// loopback port where nothing listens, and a server that accepts and never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/client.h"
#include "api/disk_request.h"
#include "core/text.h"
#include "net/web_request.h"
#include "share/direct_link.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/raw_tcp_server.h"
#include "tests/integration/transport_test_support.h"

namespace qitong::api {
namespace {

enum class UnreachableEndpoint { kUntrustedCertificate, kUnknownHost, kClosedPort, kSilentServer };

struct UnreachableCase {
  const char* name;
  UnreachableEndpoint endpoint;
  NoAnswerReason reason;
  const char* textUtf8;  // what the windows and the command line say
};

const UnreachableCase kUnreachableCases[] = {
    {"UntrustedCertificate", UnreachableEndpoint::kUntrustedCertificate,
     NoAnswerReason::kUntrustedCertificate, "无法连接服务（证书不受信任）"},
    {"UnknownHost", UnreachableEndpoint::kUnknownHost, NoAnswerReason::kUnknownHost,
     "无法连接服务（找不到主机 nonexistent.invalid）"},
    {"ClosedPort", UnreachableEndpoint::kClosedPort, NoAnswerReason::kConnectionRefused,
     "无法连接服务（连接被拒绝）"},
    {"SilentServer", UnreachableEndpoint::kSilentServer, NoAnswerReason::kTimeout,
     "无法连接服务（连接超时）"},
};

class UnreachableServiceTest : public testutil::EmulatorTestBase,
                               public ::testing::WithParamInterface<UnreachableCase> {
 protected:
  void TearDown() override {
    silent_.Stop();
    untrusted_.Stop();
    EmulatorTestBase::TearDown();
  }

  // "host[:port]" of the endpoint, started when it is a server.
  std::string HostOf(UnreachableEndpoint endpoint) {
    switch (endpoint) {
      case UnreachableEndpoint::kUntrustedCertificate: {
        // A second emulator whose certificate comes from a CA of its own, written nowhere.
        devserver::Options options;
        options.untrustedCertificate = true;
        EXPECT_TRUE(untrusted_.Start(options)) << untrusted_.LastError();
        return untrusted_.AccountHost();
      }
      case UnreachableEndpoint::kUnknownHost:
        return "nonexistent.invalid";
      case UnreachableEndpoint::kClosedPort:
        return "127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort());
      case UnreachableEndpoint::kSilentServer:
        // Accepts, reads the TLS greeting and never answers.
        EXPECT_TRUE(silent_.Start([](int, const std::string&) {}));
        return silent_.HostPort();
    }
    return {};
  }

  devserver::Emulator untrusted_;
  testing::RawTcpServer silent_;
};

std::string UnreachableCaseName(const ::testing::TestParamInfo<UnreachableCase>& info) {
  return info.param.name;
}

// The transport's failure as the api reads it, with a timeout of one second so that the silent
// server is given up quickly (the client's own exchanges wait up to 30 s to connect).
TEST_P(UnreachableServiceTest, TheTransportsFailureNamesTheReason) {
  const UnreachableCase& c = GetParam();
  const std::string url = "https://" + HostOf(c.endpoint) + "/doupload.php";
  int status = -1;
  net::TransferError failure = net::TransferError::kNone;
  std::string body = "unset";
  testutil::FinishesWithin(std::chrono::seconds(20), [&] {
    body = net::WebRequest(url, 1, "task=18&folder_id=1", nullptr, nullptr, nullptr, nullptr,
                           &status, false, {}, {}, 1, {}, {}, 1, nullptr, true, &failure);
  });
  EXPECT_EQ(body, "");
  const Reply reply = ReplyOf(url, status, failure);
  EXPECT_EQ(reply.Status, 0);
  EXPECT_EQ(reply.Reason, c.reason) << net::TransferErrorName(failure);
  EXPECT_EQ(NoAnswerText(reply.Reason, reply.Host), core::Utf8ToGbk(c.textUtf8));
}

INSTANTIATE_TEST_SUITE_P(Endpoints, UnreachableServiceTest, ::testing::ValuesIn(kUnreachableCases),
                         UnreachableCaseName);

// Every exchange of the client carries the reason up to the front ends, the listing too.
class UnreachableClientTest : public UnreachableServiceTest {};

TEST_P(UnreachableClientTest, EveryExchangeCarriesTheReason) {
  const UnreachableCase& c = GetParam();
  UseAccountHost(HostOf(c.endpoint));
  const std::string text = core::Utf8ToGbk(c.textUtf8);
  for (const ServiceError& error :
       {client_.FolderInfo("5100001").Error(), client_.CreateFolder("-1", "a", "").Error(),
        client_.DeleteFile("48100001").Error(), client_.MoveTargets("48100001").Error(),
        client_.CheckSession().Error(), client_.Login("demo", "demo1234").Error()}) {
    EXPECT_TRUE(error.Unreachable());
    EXPECT_EQ(error.Reason, c.reason);
    EXPECT_EQ(error.ReasonText, text);
  }
  const FolderContent content = client_.ReadFolder("-1");
  EXPECT_EQ(content.Report.FolderPageStatus, 0);
  EXPECT_EQ(content.Report.FolderPageReason, c.reason);
  EXPECT_EQ(content.Report.FolderPageReasonText, text);
}

// The silent server is left out: through the client it costs the full connect timeout.
INSTANTIATE_TEST_SUITE_P(Endpoints, UnreachableClientTest,
                         ::testing::Values(kUnreachableCases[0], kUnreachableCases[1],
                                           kUnreachableCases[2]),
                         UnreachableCaseName);

// The share walk says why its host could not be reached, as the account host's requests do.
class UnreachableShareTest : public UnreachableServiceTest {};

TEST_P(UnreachableShareTest, TheShareWalkCarriesTheReason) {
  const UnreachableCase& c = GetParam();
  const std::string link = "https://" + HostOf(c.endpoint) + "/i0demo";
  const Result<share::DirectLink> resolved = share::ResolveShareLink(link, {});
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.Error().Kind, ServiceErrorKind::kNoAnswer);
  EXPECT_EQ(resolved.Error().Reason, c.reason);
  EXPECT_EQ(core::GbkToUtf8(resolved.Error().ReasonText), c.textUtf8);
  std::string name, size, errorText;
  bool noAnswer = false;
  Reply last;
  EXPECT_EQ(share::ResolveDirectLink(link, {}, name, size, errorText, &noAnswer, &last), "");
  EXPECT_EQ(core::GbkToUtf8(share::UnreachableText(noAnswer, last)), c.textUtf8);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, UnreachableShareTest,
                         ::testing::Values(kUnreachableCases[0], kUnreachableCases[1],
                                           kUnreachableCases[2]),
                         UnreachableCaseName);

// A share host that answers with an empty page was reached: no reason is made up for it.
TEST(UnreachableTextTest, AnAnsweredEmptyPageHasNoReason) {
  Reply answered;
  answered.Status = 200;
  EXPECT_EQ(share::UnreachableText(true, answered), "");
  EXPECT_EQ(share::UnreachableText(false, Reply{}), "");
}

TEST(NoAnswerTextTest, AnUnknownReasonIsNoAnswer) {
  EXPECT_EQ(NoAnswerText(NoAnswerReason::kUnknown, "h"), core::Utf8ToGbk("无法连接服务（无应答）"));
}

}  // namespace
}  // namespace qitong::api

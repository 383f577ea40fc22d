// The libcurl wrapper on its own: streaming, progress, head-only exchanges, the stall guard, the
// in-memory cap, malformed answers, and the kinds of failure it reports.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "devserver/text_util.h"
#include "net/abort_token.h"
#include "net/curl_transfer.h"
#include "tests/integration/raw_tcp_server.h"
#include "tests/integration/transport_test_support.h"

namespace qitong::net {
namespace {

// Each test fills a TransferRequest, has it carried out and checks the TransferResult that comes
// back: the kind of error, the head of the last answer and the body. Url() points most requests at
// the emulator of the base fixture, while the redirect test adds a scripted host and the malformed
// answers come from a raw TCP server. What the servers recorded is the second half of the
// evidence, since it shows which requests really arrived, so a test with several cases has to
// clear those records between them. Transfers that could hang run inside FinishesWithin.
class CurlTransferTest : public testutil::TransportTestBase {};

TEST_F(CurlTransferTest, StreamsTheBodyWithProgressAndHeadFirst) {
  // This is 3145745 bytes; the extra 17 keep the size off any round buffer boundary, so the last
  // piece is a short one.
  constexpr std::int64_t kSize = 3 * 1024 * 1024 + 17;
  TransferRequest request;
  request.url = Url("/test/bytes?n=" + std::to_string(kSize) + "&id=stream");
  request.headers = {{"Range", ""}};  // an empty value is sent as "Range:" and ignored
  std::string received;
  int heads = 0;
  std::int64_t lastTotal = 0;
  std::int64_t lastReceived = 0;
  request.onHead = [&](const ResponseHead& head) {
    ++heads;
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.contentLength, kSize);
    // Nothing may have been streamed yet, which proves that the head is handed over before the
    // first body bytes.
    EXPECT_TRUE(received.empty());
    return true;
  };
  request.onBody = [&](std::string_view bytes) {
    received.append(bytes);
    return true;
  };
  // Just the latest pair is kept, so the checks at the end see the final report, where both
  // numbers must equal kSize.
  request.onProgress = [&](std::int64_t total, std::int64_t got) {
    lastTotal = total;
    lastReceived = got;
  };
  request.maxBodyBytes = 1024;  // no cap applies to a streamed body
  const TransferResult result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(result.body, "");
  // The same id and range rebuild the expected bytes, so a lost, doubled or swapped piece fails
  // here even when the length is right.
  EXPECT_EQ(received, devserver::GeneratedContent("stream", 0, kSize));
  EXPECT_EQ(lastTotal, kSize);
  EXPECT_EQ(lastReceived, kSize);
}

TEST_F(CurlTransferTest, HeadersOnlyStopsCleanlyAfterTheFinalHead) {
  TransferRequest request;
  // The redirect target, encoded once more for the "to" value.
  request.url =
      Url("/test/redirect?n=1&to=/test/headers%3Fh%3DContent-Disposition%253A%2520attachment%253B"
          "%2520filename%253D%2522a.zip%2522%26body%3Dxyz");
  request.headersOnly = true;
  const TransferResult result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  // The head belongs to the last hop: the redirect's own head must not end a headersOnly exchange.
  EXPECT_EQ(result.head.status, 200);
  // In the doubly encoded URL `%253A` becomes `%3A` when the redirect's query is decoded and `:`
  // when /test/headers decodes its own. The lookup uses a lower-case name on purpose, as header
  // names do not depend on case.
  EXPECT_EQ(result.head.Header("content-disposition"), "attachment; filename=\"a.zip\"");
  EXPECT_EQ(result.body, "");
  EXPECT_NE(result.head.effectiveUrl.find("/test/headers"), std::string::npos);
}

TEST_F(CurlTransferTest, OnHeadCanRefuseTheAnswer) {
  TransferRequest request;
  request.url = Url("/test/status?code=416&body=nope");
  bool bodySeen = false;
  // Returning false ends the exchange: 416 is not below 400, so the result is kStopped, yet the
  // refused head stays readable in the result.
  request.onHead = [](const ResponseHead& head) { return head.status < 400; };
  // The assignment also yields true, so a body piece would be noted and the transfer allowed to go
  // on.
  request.onBody = [&](std::string_view) { return bodySeen = true; };
  const TransferResult result = PerformTransfer(request);
  EXPECT_EQ(result.error, TransferError::kStopped);
  EXPECT_EQ(result.head.status, 416);
  EXPECT_FALSE(bodySeen);
}

TEST_F(CurlTransferTest, TheStallGuardEndsASilentAnswer) {
  TransferRequest request;
  request.url = Url("/test/stall?bytes=100&length=1000&ms=60000");
  // One second is far below both the 60000 ms in the URL and the 15 seconds allowed below, so just
  // the guard can end this transfer in time.
  request.stallTimeoutMs = 1000;
  TransferResult result;
  testutil::FinishesWithin(std::chrono::seconds(15), [&] { result = PerformTransfer(request); });
  EXPECT_EQ(result.error, TransferError::kTimeout);
  // A failed transfer hands back no partial body.
  EXPECT_EQ(result.body, "");
}

// The cap is inclusive: 1000000 bytes pass with a cap of 1000000, and 1000001 give kTooLarge with
// an empty body instead of a cut one.
TEST_F(CurlTransferTest, AnAnswerOfExactlyTheCapIsKeptWholeAndOneByteMoreIsRefused) {
  TransferRequest request;
  request.maxBodyBytes = 1000000;
  request.url = Url("/test/bytes?n=1000000&id=cap");
  TransferResult result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  EXPECT_EQ(result.body, devserver::GeneratedContent("cap", 0, 1000000));
  request.url = Url("/test/bytes?n=1000001&id=cap");
  result = PerformTransfer(request);
  EXPECT_EQ(result.error, TransferError::kTooLarge);
  EXPECT_EQ(result.body, "");
}

TEST_F(CurlTransferTest, AnswersPastTheInMemoryCapAreRefused) {
  TransferRequest announced;
  announced.url = Url("/test/bytes?n=2000000");
  announced.maxBodyBytes = 1000000;
  EXPECT_EQ(PerformTransfer(announced).error, TransferError::kTooLarge);

  // This answer never completes, so the cap has to be applied to the bytes as they are received; 4
  // MiB must be reached and refused within the 30 seconds.
  TransferRequest endless;
  endless.url = Url("/test/endless");
  endless.maxBodyBytes = 4 * 1024 * 1024;
  TransferResult result;
  testutil::FinishesWithin(std::chrono::seconds(30), [&] { result = PerformTransfer(endless); });
  EXPECT_EQ(result.error, TransferError::kTooLarge);
  EXPECT_EQ(result.body, "");
}

// The header block limit to the byte: a block of exactly kMaxHeaderBlockBytes is read, one byte
// more is a protocol failure (ours, not libcurl's, whose limits lie above it).
TEST_F(CurlTransferTest, AHeaderBlockOfExactlyTheLimitIsReadAndOneByteMoreIsRefused) {
  // The first exchange has no padding and serves to measure the block; the pad that fills it to
  // the limit is computed from that.
  TransferRequest request;
  request.url = Url("/test/big-headers?n=200&len=1000");
  TransferResult result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  std::size_t block = result.head.statusLine.size();
  // The 2 stands for the CRLF that ends a header line on the wire and is not part of the stored
  // text.
  for (const std::string& line : result.head.headerLines) block += line.size() + 2;
  const std::size_t padLine = std::string("X-Pad: ").size() + 2;
  // The sizes are unsigned, so without this check the subtraction below could wrap round to a huge
  // pad.
  ASSERT_LT(block + padLine, kMaxHeaderBlockBytes);
  // "X-Pad: " has 7 characters and its CRLF 2, so the pad line costs 9 bytes besides the pad
  // itself.
  const std::size_t pad = kMaxHeaderBlockBytes - block - padLine;

  request.url = Url("/test/big-headers?n=200&len=1000&pad=" + std::to_string(pad));
  result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  // Counting again from the returned lines, by the same sum, confirms that the padded block really
  // lies on the limit and that no line was dropped.
  std::size_t read = result.head.statusLine.size();
  for (const std::string& line : result.head.headerLines) read += line.size() + 2;
  EXPECT_EQ(read, kMaxHeaderBlockBytes);

  request.url = Url("/test/big-headers?n=200&len=1000&pad=" + std::to_string(pad + 1));
  result = PerformTransfer(request);
  EXPECT_EQ(result.error, TransferError::kProtocol) << result.errorText;
}

TEST_F(CurlTransferTest, LargeHeaderBlocksAreReadOrRefusedWithoutHarm) {
  TransferRequest request;
  request.url = Url("/test/big-headers?n=200&len=100");
  TransferResult result = PerformTransfer(request);
  ASSERT_TRUE(result.Ok()) << result.errorText;
  // At least 200, because the server may add header lines of its own to those asked for.
  EXPECT_GE(result.head.headerLines.size(), 200u);
  // About 1 MB of header lines: refused as a malformed answer, never a crash.
  request.url = Url("/test/big-headers?n=10000&len=100");
  result = PerformTransfer(request);
  EXPECT_FALSE(result.Ok());
  // One header line of 1 MB.
  request.url = Url("/test/big-headers?n=1&len=1048576");
  result = PerformTransfer(request);
  EXPECT_FALSE(result.Ok());
}

TEST_F(CurlTransferTest, MalformedAnswersEndAsProtocolOrNetworkFailures) {
  // In order: no status line, 5 of 10 announced bytes, a length that is no number, a chunk size
  // that is not hexadecimal, odd header lines, and a connection that yields nothing.
  const std::string answers[] = {
      "garbage without status line\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
      "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nbody",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbroken\r\n",
      "HTTP/1.1 200 OK\r\nNo colon line\r\n\x01\x02\x03: \xFF\xFE\r\n\r\n",
      "",
  };
  for (const auto& answer : answers) {
    // A fresh server per answer keeps one case's connection from being used by the next.
    testing::RawTcpServer server;
    ASSERT_TRUE(server.Start(
        [&](int fd, const std::string&) { testing::RawTcpServer::SendAll(fd, answer); }));
    TransferRequest request;
    request.url = "http://" + server.HostPort() + "/";
    TransferResult result;
    testutil::FinishesWithin(std::chrono::seconds(15), [&] { result = PerformTransfer(request); });
    if (result.Ok()) {
      // A lenient reading of a strange but complete answer is fine; it must be this answer.
      EXPECT_EQ(result.head.status, 200) << answer;
    } else {
      EXPECT_TRUE(result.error == TransferError::kProtocol ||
                  result.error == TransferError::kNetwork)
          << answer << " -> " << TransferErrorName(result.error) << ": " << result.errorText;
    }
    server.Stop();
  }
}

// Which redirects are followed: a hop that sends the request again (a 307 or 308 of a POST)
// only to the scheme, host and port it came from, and no hop from https to plain http unless
// the request allows it (a file download). A refused hop sends nothing to its target.
TEST_F(CurlTransferTest, RedirectsAreFollowedOnlyWhereTheRequestMayGo) {
  devserver::ScriptedHost* other = StartScriptedHost();
  ASSERT_NE(other, nullptr) << LastError();
  devserver::ScriptedAnswer landing;
  landing.body = "landed";
  other->Script("/landing", {landing});
  enum class Target { kSameHost, kOtherHost, kPlainHttp };
  enum class Outcome { kFollowedWithBody, kFollowedAsGet, kRefused };
  const std::string form = "username=demo&password=demo1234";
  struct Case {
    int code;
    bool withBody;  // a POST of `form`, or a GET
    Target target;
    bool mayLeaveHttps;
    Outcome outcome;
  };
  using enum Target;
  using enum Outcome;
  std::vector<Case> cases;
  for (const int code : {301, 302, 303, 307, 308}) {
    // 307 and 308 keep the method and body, whereas a POST redirected by 301, 302 or 303 goes on
    // as a GET without the form. That is why a POST to another host is followed after 302 but
    // refused after 307.
    const bool keepsPost = code == 307 || code == 308;
    const Outcome post = keepsPost ? kFollowedWithBody : kFollowedAsGet;
    cases.push_back({code, false, kSameHost, false, kFollowedAsGet});
    cases.push_back({code, false, kOtherHost, false, kFollowedAsGet});
    cases.push_back({code, false, kPlainHttp, false, kRefused});
    cases.push_back({code, false, kPlainHttp, true, kFollowedAsGet});
    cases.push_back({code, true, kSameHost, false, post});
    cases.push_back({code, true, kOtherHost, false, keepsPost ? kRefused : kFollowedAsGet});
    cases.push_back({code, true, kPlainHttp, false, kRefused});
    // mayLeaveHttps lifts just the ban on plain http; a 307 or 308 POST would still carry the form
    // to another origin, so it stays refused.
    cases.push_back({code, true, kPlainHttp, true, keepsPost ? kRefused : kFollowedAsGet});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.code << (c.withBody ? " POST" : " GET") << " to "
                 << static_cast<int>(c.target) << (c.mayLeaveHttps ? " (may leave https)" : ""));
    emulator_.ClearRequests();
    other->ClearRequests();
    // The first target is relative, so following it also needs resolving against the redirect's
    // URL.
    const std::string to = c.target == kSameHost    ? "/test/echo"
                           : c.target == kOtherHost ? "https://" + other->Host() + "/landing"
                                                    : PlainUrl("/test/echo");
    TransferRequest request;
    request.url = Url("/test/redirect?n=0&code=" + std::to_string(c.code) +
                      "&to=" + devserver::PercentEncode(to));
    if (c.withBody) {
      request.verb = "POST";
      request.body = form;
    }
    request.mayLeaveHttps = c.mayLeaveHttps;
    const TransferResult result = PerformTransfer(request);

    // Both possible landing places are merged into one list, so a request that reached the wrong
    // one is counted too.
    std::vector<devserver::RecordedRequest> reached = other->Requests();
    for (const auto& recorded : emulator_.RequestsTo("/test/echo")) reached.push_back(recorded);
    if (c.outcome == kRefused) {
      EXPECT_EQ(result.error, TransferError::kUnsafeRedirect);
      // The refused redirect itself is the head that is reported.
      EXPECT_EQ(result.head.status, c.code);
      EXPECT_TRUE(reached.empty());
      continue;
    }
    ASSERT_TRUE(result.Ok()) << result.errorText;
    EXPECT_EQ(result.head.status, 200);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].tls, c.target != kPlainHttp);
    EXPECT_EQ(reached[0].method, c.outcome == kFollowedWithBody ? "POST" : "GET");
    EXPECT_EQ(reached[0].body, c.outcome == kFollowedWithBody ? form : "");
  }

  // An empty "Location" leads nowhere: the redirect is the answer, as it always was.
  TransferRequest empty;
  empty.url = Url("/test/headers?status=307&h=Location%3A&body=here");
  empty.verb = "POST";
  empty.body = form;
  const TransferResult answer = PerformTransfer(empty);
  ASSERT_TRUE(answer.Ok()) << answer.errorText;
  EXPECT_EQ(answer.head.status, 307);
  EXPECT_EQ(answer.body, "here");
}

TEST_F(CurlTransferTest, FailuresAreReportedByKind) {
  TransferRequest refused;
  refused.url = "https://127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort()) + "/";
  // Nothing listens on that port, so the failure comes before any TLS or HTTP exchange.
  EXPECT_EQ(PerformTransfer(refused).error, TransferError::kConnect);

  TransferRequest loop;
  loop.url = Url("/test/redirect-loop");
  EXPECT_EQ(PerformTransfer(loop).error, TransferError::kTooManyRedirects);

  TransferRequest notHttp;
  notHttp.url = "file:///etc/passwd";
  EXPECT_EQ(PerformTransfer(notHttp).error, TransferError::kBadUrl);

  // A redirect may not lead away from http and https.
  TransferRequest redirectToFile;
  redirectToFile.url = Url("/test/redirect?n=0&to=file:///etc/passwd");
  const TransferResult result = PerformTransfer(redirectToFile);
  EXPECT_FALSE(result.Ok());
  // The error kind is left open here; what matters is that no file content comes back.
  EXPECT_EQ(result.body, "");
}

TEST_F(CurlTransferTest, WithoutTheConfiguredCaTheEmulatorIsNotTrusted) {
  core::SetRunDir(dir_.Path() + "/elsewhere/");  // no configuration: system store only
  TransferRequest request;
  request.url = Url("/test/echo");
  const TransferResult result = PerformTransfer(request);
  EXPECT_EQ(result.error, TransferError::kCertificate) << result.errorText;
  // The handshake fails before the request is sent, so the emulator has nothing to record.
  EXPECT_TRUE(emulator_.Requests().empty());
}

TEST_F(CurlTransferTest, AbortTokensNestPerThreadAndWakeAWaitingTransfer) {
  AbortToken outer;
  AbortToken inner;
  EXPECT_EQ(CurrentAbortToken(), nullptr);
  {
    ScopedAbortToken a(&outer);
    {
      ScopedAbortToken b(&inner);
      EXPECT_EQ(CurrentAbortToken(), &inner);
    }
    // Leaving the inner scope brings back the token that was current before it, not null.
    EXPECT_EQ(CurrentAbortToken(), &outer);
  }
  EXPECT_EQ(CurrentAbortToken(), nullptr);

  // An explicit token wakes a transfer waiting on a silent server.
  TransferRequest request;
  request.url = Url("/test/slow?ms=60000");
  // No scoped token is current any more, so the transfer can learn of the abort through this field
  // alone.
  request.abort = &outer;
  std::thread aborter([&] {
    // Waiting until the request is recorded makes the abort hit a transfer that is already waiting
    // for its answer, not one yet to start.
    emulator_.WaitForRequests(1, 10000);
    outer.Abort();
  });
  TransferResult result;
  testutil::FinishesWithin(std::chrono::seconds(10), [&] { result = PerformTransfer(request); });
  // The join has to come before Reset(), or a late Abort() could set the token again.
  aborter.join();
  EXPECT_EQ(result.error, TransferError::kAborted);
  // The request still points at this token, so the abort is cleared before the request is used
  // again.
  outer.Reset();
  request.url = Url("/test/echo");
  EXPECT_TRUE(PerformTransfer(request).Ok());
}

TEST_F(CurlTransferTest, OneTransferObjectKeepsItsConnectionAlive) {
  // The caller holds this object over three exchanges, so one Perform() must leave it fit for the
  // next.
  CurlTransfer transfer;
  TransferRequest request;
  request.url = Url("/test/echo");
  for (int i = 0; i < 3; ++i) {
    const TransferResult result = transfer.Perform(request);
    ASSERT_TRUE(result.Ok()) << result.errorText;
  }
  EXPECT_EQ(emulator_.Requests().size(), 3u);
}

}  // namespace
}  // namespace qitong::net

// InetRequest against the emulator over real HTTPS and plain HTTP: agent, header text, cookie
// line, body bytes, answer headers with status line, redirects, proxy and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "net/abort_token.h"
#include "net/inet_request.h"
#include "net/web_request.h"
#include "tests/integration/raw_tcp_server.h"
#include "tests/integration/transport_test_support.h"

namespace qitong::net {
namespace {

using core::literals::operator""_gbk;
using Lines = std::vector<std::string>;

// Requests go through InetRequest or InetRequestStreamed to the emulator, and the tests compare
// what the emulator recorded with what the call wrote back. Most string pointers work in both
// directions: cookies, header text and body bytes carry the caller's values in and hold the values
// used or merged afterwards, so tests pass copies and keep the original to compare. A failure
// shows as an empty return value and empty answer headers, not as an exception. The emulator's
// record grows with each request it gets, so tests clear it before they look at a later request
// alone.
constexpr const char* kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

class InetRequestTest : public testutil::TransportTestBase {};

TEST_F(InetRequestTest, EmptyHeadersGiveTheDefaultAgentAndThreeLines) {
  const std::string url = Url("/test/echo?q=1");
  std::string headers;
  std::string responseHeaders;
  const std::string body = InetRequest(url, 0, {}, nullptr, nullptr, &headers, &responseHeaders);
  // The generated text has no line break at its end and leaves the agent out, although the default
  // agent does go out with the request.
  EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn");
  const auto request = OnlyRequest();
  EXPECT_TRUE(request.tls);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/test/echo?q=1");
  EXPECT_EQ(LinesWithoutHost(request),
            (Lines{std::string("User-Agent: ") + kDefaultUserAgent, "Accept: */*",
                   "Referer: " + url, "Accept-Language: zh-cn"}));
  // The echo path answers with the request head it received, so equal strings show that the body
  // comes back unchanged.
  EXPECT_EQ(body, request.rawHead);
  // The answer's header block starts with its status line.
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200", 0), 0u) << responseHeaders;
  // The header block keeps the empty line that ends it.
  EXPECT_EQ(responseHeaders.substr(responseHeaders.size() - 4), "\r\n\r\n");
}

TEST_F(InetRequestTest, TheAgentComesFromTheCallersUserAgentLine) {
  struct Case {
    std::string headers;
    std::string agent;
  };
  const Case cases[] = {
      {std::string("User-Agent: ") + kBrowserAgent, kBrowserAgent},
      {"Accept: text/html\r\nUser-Agent: X", "X"},
      {"user-agent: Lower", "Lower"},
      {"Accept: text/html\r\nUSER-AGENT: Upper\r\nX-A: 1", "Upper"},
  };
  for (const auto& c : cases) {
    emulator_.ClearRequests();
    // The call may extend the header text, so it gets a copy and c.headers stays as the baseline
    // for the last comparison.
    std::string headers = c.headers;
    InetRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, &headers);
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Header("User-Agent"), c.agent) << c.headers;
    int agents = 0;
    for (const auto& line : request.headerLines) {
      // "user-agent:" has 11 characters, so a line must be longer than that to count. FindText
      // counts positions from 1, and a result of 1 means the line begins with the name, in upper
      // or lower case.
      agents += line.size() > 11 && core::FindText(line, "user-agent:", 1, true) == 1;
    }
    // One line in total means the caller's agent takes the place of the default; it is not sent
    // beside it.
    EXPECT_EQ(agents, 1) << c.headers;
    // No user-agent line is added to the header text.
    EXPECT_EQ(core::FindText(headers, "User-Agent:", 1, true),
              core::FindText(c.headers, "User-Agent:", 1, true));
  }
}

TEST_F(InetRequestTest, TheCookieLineIsAppendedAsGivenOrWithItsName) {
  const std::pair<std::string, std::string> cases[] = {{"Cookie: a=1", "a=1"}, {"a=1", "a=1"}};
  for (const auto& [given, sent] : cases) {
    emulator_.ClearRequests();
    std::string cookies = given;
    std::string headers = std::string("User-Agent: ") + kBrowserAgent;
    InetRequest(Url("/test/echo"), 0, {}, &cookies, nullptr, &headers);
    // Taking what follows the last line break shows both that the cookie line comes last and that
    // no line break follows it.
    EXPECT_EQ(headers.substr(headers.rfind("\r\n") + 2), "Cookie: a=1") << given;
    EXPECT_EQ(OnlyRequest().Header("Cookie"), sent) << given;
  }
  emulator_.ClearRequests();
  // An empty cookie string behind a valid pointer adds no Cookie line, either to the request or to
  // the header text.
  std::string empty;
  std::string headers;
  InetRequest(Url("/test/echo"), 0, {}, &empty, nullptr, &headers);
  EXPECT_FALSE(OnlyRequest().Header("Cookie").has_value());
  EXPECT_EQ(headers.find("Cookie"), std::string::npos);
}

TEST_F(InetRequestTest, CookiesOfTheAnswerAreCollectedAndMerged) {
  std::string cookies = "a=1; b=2";
  std::string cookiesOut;
  InetRequest(Url("/test/cookies/set?b=3&c=4"), 0, {}, &cookies, &cookiesOut);
  // Cookies from the answer come first and win: b=3 replaces b=2, c=4 is new, and a=1 is kept
  // behind them.
  EXPECT_EQ(cookies, "b=3; c=4; a=1");
  EXPECT_EQ(cookiesOut, "b=3; c=4; a=1");
  std::string collected;
  // Without a cookie string to merge into, the answer's cookies still reach the collecting string.
  InetRequest(Url("/test/cookies/set?s=1"), 0, {}, nullptr, &collected);
  EXPECT_EQ(collected, "s=1");
}

TEST_F(InetRequestTest, AGetSendsNoBodyAndAPostSendsTheTextsOwnBytes) {
  std::string bytes = "raw";
  // Method 0 is a GET: both the text and the body bytes are ignored, and the bytes keep their
  // value.
  InetRequest(Url("/test/echo"), 0, "text", nullptr, nullptr, nullptr, nullptr, false, &bytes);
  auto request = OnlyRequest();
  EXPECT_EQ(request.body, "");
  EXPECT_FALSE(request.Header("Content-Length").has_value());
  EXPECT_EQ(bytes, "raw");

  emulator_.ClearRequests();
  const std::string text = "name="_gbk + "中文"_gbk;
  std::string sent;
  std::string headers;
  // The body string is empty here, so the text is sent and its bytes are written back into the
  // string.
  InetRequest(Url("/test/echo"), 1, text, nullptr, nullptr, &headers, nullptr, false, &sent);
  request = OnlyRequest();
  EXPECT_EQ(request.body, text);  // code page 936 bytes: D6 D0 CE C4
  EXPECT_EQ(sent, text);
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The searched text starts with a line break, so the type line must follow another header line.
  EXPECT_NE(headers.find("\r\nContent-Type: application/x-www-form-urlencoded"), std::string::npos);

  // Given body bytes win over the text; another method sends them too.
  emulator_.ClearRequests();
  // The length is given because the text holds a zero byte; without it the string would end after
  // the first byte.
  std::string given("\x01\x00\x02", 3);
  InetRequest(Url("/test/echo"), 3, "text", nullptr, nullptr, nullptr, nullptr, false, &given);
  request = OnlyRequest();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.body, given);
  // Method 3 gets no default form type, unlike the method 1 request above.
  EXPECT_FALSE(request.Header("Content-Type").has_value());
}

TEST_F(InetRequestTest, AMultipartUploadGoesOutByteForByte) {
  const std::string boundary = "----WebKitFormBoundaryeGCDJwoQEiqYHenN";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"task\"\r\n\r\n1\r\n--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"upload_file\"; "
                     "filename=\"" +
                     "文件.txt"_gbk + "\"\r\nContent-Type: text/plain\r\n\r\n";
  // The filler byte is outside ASCII, so treating the body as text in some encoding would show up
  // in the comparison.
  body += std::string(200000, '\xAB') + "\r\n--" + boundary + "--";
  std::string headers = "Content-Type: multipart/form-data; boundary=" + boundary +
                        "\r\nUser-Agent: " + kBrowserAgent;
  std::string cookies = "PHPSESSID=x; ylogin=1";
  std::string bytes = body;
  InetRequest(Url("/test/echo.json"), 1, {}, &cookies, nullptr, &headers, nullptr, false, &bytes);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.body, body);
  // The caller's type must replace the form default, because a server needs the boundary to split
  // the parts.
  EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(request.Header("Cookie"), "PHPSESSID=x; ylogin=1");
  // With an Expect header a client may wait for an interim answer before it sends the body; this
  // upload goes without one.
  EXPECT_FALSE(request.Header("Expect").has_value());
}

TEST_F(InetRequestTest, AStreamedBodyIsReadWhileSentAndADrySourceFails) {
  const std::string content = std::string(300000, 'x') + "end";
  std::size_t offset = 0;
  // Each call copies the next piece and moves the shared offset on. The content has 300003 bytes:
  // at offset 300000 at most 3 bytes are given, and after that the source returns 0.
  auto source = [&](char* buffer, std::size_t capacity) {
    const std::size_t n = std::min(capacity, content.size() - offset);
    content.copy(buffer, n, offset);
    offset += n;
    return n;
  };
  std::string headers = std::string("User-Agent: ") + kBrowserAgent;
  std::string cookies = "a=1";
  std::string responseHeaders;
  InetRequestStreamed(Url("/test/echo.json"), 1, source, static_cast<std::int64_t>(content.size()),
                      &cookies, nullptr, &headers, &responseHeaders);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.body, content);
  EXPECT_EQ(request.Header("Cookie"), "a=1");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200", 0), 0u);

  // A source that gives less than the announced size ends the request as a failure.
  offset = 0;
  // With the offset back at 0 the source can give 300003 bytes while 300013 are announced, so it
  // runs dry 10 bytes early. The time limit catches a request that would wait for the rest.
  std::string answer = "unset";
  testutil::FinishesWithin(std::chrono::seconds(10), [&] {
    answer = InetRequestStreamed(Url("/test/echo"), 1, source,
                                 static_cast<std::int64_t>(content.size()) + 10);
  });
  EXPECT_EQ(answer, "");
}

TEST_F(InetRequestTest, RedirectsAreFollowedUnlessNoRedirect) {
  std::string responseHeaders;
  InetRequest(Url("/test/redirect?n=2"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders);
  // The block starts with the final answer's status line, so the headers of the redirects passed
  // on the way do not come before it.
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(emulator_.Requests().size(), 4u);  // two redirects, one to the target, the target
  emulator_.ClearRequests();
  InetRequest(Url("/test/redirect?n=2"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders, true);
  // With the flag set, the 302 itself is the answer, and its Location line is left for the caller
  // to read.
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 302", 0), 0u) << responseHeaders;
  EXPECT_NE(responseHeaders.find("\r\nLocation: "), std::string::npos);
  EXPECT_EQ(emulator_.Requests().size(), 1u);
}

TEST_F(InetRequestTest, PlainHttpIsChosenByTheScheme) {
  std::string responseHeaders;
  InetRequest(PlainUrl("/test/echo"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders);
  EXPECT_FALSE(OnlyRequest().tls);
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(InetRequestTest, FailuresGiveEmptyBytesAndEmptyHeaders) {
  std::string responseHeaders = "old";
  std::string cookies = "a=1;b=2";
  // Nothing listens on this port, so the connection fails before any TLS or HTTP exchange.
  const std::string url =
      "https://127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort()) + "/x";
  EXPECT_EQ(InetRequest(url, 0, {}, &cookies, nullptr, nullptr, &responseHeaders), "");
  EXPECT_EQ(responseHeaders, "");
  // The cookie text is brought into its standard form, with a space after the semicolon, even
  // though the request failed.
  EXPECT_EQ(cookies, "a=1; b=2");
  // A URL without host connects nowhere and changes nothing.
  std::string headers = "untouched";
  EXPECT_EQ(InetRequest("https:///x", 0, {}, nullptr, nullptr, &headers), "");
  EXPECT_EQ(headers, "untouched");
  // A redirect loop ends.
  EXPECT_EQ(
      InetRequest(Url("/test/redirect-loop"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders),
      "");
  EXPECT_EQ(responseHeaders, "");
}

TEST_F(InetRequestTest, AnAbortFromAnotherThreadEndsAStalledAnswer) {
  AbortToken token;
  std::string body = "unset";
  std::thread aborter([&] {
    // Waiting for the request to arrive makes the abort hit a transfer under way, not one that has
    // yet to start.
    emulator_.WaitForRequests(1, 10000);
    token.Abort();
  });
  testutil::FinishesWithin(std::chrono::seconds(10), [&] {
    ScopedAbortToken scope(&token);
    // The stall is asked to last 60000 ms, far beyond the 10 second limit, so waiting it out
    // cannot pass the test.
    body = InetRequest(Url("/test/stall?bytes=10&length=100&ms=60000"));
  });
  aborter.join();
  EXPECT_EQ(body, "");
  // The token stays pulled: the next request on a thread watching it ends at once.
  ScopedAbortToken scope(&token);
  // The log is emptied first, so finding it empty later proves that the second request never
  // reached the emulator.
  emulator_.ClearRequests();
  EXPECT_EQ(InetRequest(Url("/test/echo")), "");
  EXPECT_TRUE(emulator_.Requests().empty());
}

TEST_F(InetRequestTest, TheProxyServesHttpUrlsAndTunnelsHttpsUrls) {
  testing::RawTcpServer proxy;
  ASSERT_TRUE(proxy.Start(
      [&](int fd, const std::string& head) { testing::ServeAsProxy(proxy, fd, head); }));
  const std::string plain = PlainUrl("/test/echo");
  EXPECT_EQ(InetRequest(plain, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                        proxy.HostPort()),
            "proxied");
  std::string responseHeaders;
  InetRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders, false, nullptr,
              proxy.HostPort());
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200", 0), 0u);
  // The proxy stores a head before it answers, so both are present once the two calls have
  // returned, in the order they were sent.
  const auto heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 2u);
  // A plain request names the full URL in its first line, while the tunnel request below names
  // only host and port.
  EXPECT_EQ(heads[0].rfind("GET " + plain + " HTTP/1.1\r\n", 0), 0u) << heads[0];
  EXPECT_EQ(heads[1].rfind("CONNECT " + emulator_.AccountHost() + " HTTP/1.1\r\n", 0), 0u)
      << heads[1];
  // The proxy answered the plain request itself, so only the tunnelled one reached the emulator.
  EXPECT_EQ(OnlyRequest().target, "/test/echo");
  // Stop ends open connections and joins their threads; the destructor's second call then returns
  // at once.
  proxy.Stop();
}

class UntrustedInetRequestTest : public testutil::TransportTestBase {
 protected:
  devserver::Options EmulatorOptions() override {
    devserver::Options options;
    options.untrustedCertificate = true;
    return options;
  }
};

TEST_F(UntrustedInetRequestTest, AServerCertificateFromAnUnknownCaIsRefused) {
  std::string responseHeaders;
  EXPECT_EQ(InetRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, &responseHeaders), "");
  EXPECT_EQ(responseHeaders, "");
  // The certificate is rejected during the TLS handshake, before any HTTP request is sent, so the
  // emulator records none.
  EXPECT_TRUE(emulator_.Requests().empty());
}

}  // namespace
}  // namespace qitong::net

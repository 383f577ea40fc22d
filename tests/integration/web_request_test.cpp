// WebRequest against the emulator over real HTTPS: header texts and bodies on the wire, cookies,
// redirects, timeouts, failures and aborts.
#include <gtest/gtest.h>

#include <functional>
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

// A complete header line rather than the value alone: the tests pass it as the caller's header
// text and also compare it with the lines that the emulator recorded.
constexpr const char* kBrowserAgent =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";
// The line expected when the caller's header text has no user agent. It is the last of the default
// lines, after "Accept-Language".
constexpr const char* kDefaultAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Adds nothing to its base but a name for the tests. Each test gets an emulator of its own whose
// record of requests starts empty, so OnlyRequest() sees that test's traffic alone. A test that
// makes several calls has to clear the record between them or index into it.
class WebRequestTest : public testutil::TransportTestBase {};

TEST_F(WebRequestTest, AGetWithoutHeadersCarriesTheDefaultLinesOnly) {
  const std::string url = Url("/test/echo?x=1");
  int status = 0;
  std::string responseHeaders;
  // The optional arguments are told apart by position alone: after the body come cookies,
  // cookiesOut, headers, responseHeaders and status. Later tests go on with the no-redirect flag,
  // raw body bytes, proxy, timeout in seconds, proxy user, password and authorisation mode,
  // request object and the cookie merge flag. One nullptr too few shifts an output to its
  // neighbour.
  const std::string body =
      WebRequest(url, 0, {}, nullptr, nullptr, nullptr, &responseHeaders, &status);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/test/echo?x=1");
  // Comparing the whole list checks the order of the lines as well, and that nothing else was
  // sent. "Host" is left out here and checked by itself below.
  EXPECT_EQ(LinesWithoutHost(request),
            (Lines{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kDefaultAgentLine}));
  EXPECT_EQ(request.Header("Host"), emulator_.AccountHost());
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(status, 200);
  // The echo address answers with the request's head exactly as received, followed by its body,
  // which is empty for this GET. Equality therefore shows that the answer's bytes come back
  // unchanged.
  EXPECT_EQ(body, request.rawHead);
  // The answer's header block, without status line, every line ended by CR LF.
  EXPECT_EQ(responseHeaders.rfind("HTTP/", 0), std::string::npos);
  EXPECT_NE(responseHeaders.find("Content-Type: text/plain"), std::string::npos);
  EXPECT_EQ(responseHeaders.substr(responseHeaders.size() - 4), "\r\n\r\n");
}

TEST_F(WebRequestTest, APostAddsTheFormTypeAndSendsTheTextUtf8Encoded) {
  const std::string url = Url("/test/echo");
  std::string headers = kBrowserAgent;
  // The text is in code page 936 in memory, where the two characters take 4 bytes; in UTF-8 they
  // take 6. The body thus grows from 13 to 15 bytes, and "Content-Length" has to count the encoded
  // form.
  WebRequest(url, 1, "name="_gbk + "中文"_gbk + "&a=1", nullptr, nullptr, &headers);
  // The header argument goes both ways: the call writes the completed lines back, joined by CR LF
  // with none at the end. "Content-Length" appears on the wire below but not in this text.
  EXPECT_EQ(headers, std::string(kBrowserAgent) + "\r\nAccept: */*\r\nReferer: " + url +
                         "\r\nAccept-Language: zh-cn"
                         "\r\nContent-Type: application/x-www-form-urlencoded");
  const auto request = OnlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "name=\xE4\xB8\xAD\xE6\x96\x87&a=1");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.body.size()));
  Lines expected = {kBrowserAgent,
                    "Accept: */*",
                    "Referer: " + url,
                    "Accept-Language: zh-cn",
                    "Content-Type: application/x-www-form-urlencoded",
                    "Content-Length: " + std::to_string(request.body.size())};
  EXPECT_EQ(LinesWithoutHost(request), expected);
}

TEST_F(WebRequestTest, MethodIndexSelectsTheVerbAndFallsBackToGet) {
  const std::pair<int, const char*> cases[] = {{0, "GET"},     {1, "POST"},   {3, "PUT"},
                                               {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"},
                                               {8, "GET"},     {-1, "GET"}};
  for (const auto& [method, verb] : cases) {
    // OnlyRequest() fails on more than one recorded request, so the record is emptied before each
    // verb.
    emulator_.ClearRequests();
    int status = 0;
    WebRequest(Url("/test/echo"), method, {}, nullptr, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(OnlyRequest().method, verb) << method;
    EXPECT_EQ(status, 200) << method;
  }
  emulator_.ClearRequests();
  int status = 0;
  std::string responseHeaders;
  // HEAD stands apart from the table because its answer has no body. A failed call gives an empty
  // body too, so it is the status 200 that shows this one succeeded.
  const std::string body =
      WebRequest(Url("/test/echo"), 2, {}, nullptr, nullptr, nullptr, &responseHeaders, &status);
  EXPECT_EQ(OnlyRequest().method, "HEAD");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
}

TEST_F(WebRequestTest, CallersHeaderLinesWinOverTheDefaults) {
  const std::string url = Url("/test/echo");
  {
    // A user agent of the caller's is the only one.
    std::string headers = kBrowserAgent;
    WebRequest(url, 0, {}, nullptr, nullptr, &headers);
    const auto request = OnlyRequest();
    // The caller's line keeps its place at the front, and only the defaults it does not already
    // cover follow.
    EXPECT_EQ(LinesWithoutHost(request),
              (Lines{kBrowserAgent, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"}));
  }
  {
    // A lower-case accept line is not "Accept:": the default is appended, and on the wire the
    // later value of the same header replaces the earlier one.
    emulator_.ClearRequests();
    std::string headers = "accept: text/html";
    WebRequest(url, 0, {}, nullptr, nullptr, &headers);
    EXPECT_EQ(headers, "accept: text/html\r\nAccept: */*\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn\r\n" + kDefaultAgentLine);
    EXPECT_EQ(
        LinesWithoutHost(OnlyRequest()),
        (Lines{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kDefaultAgentLine}));
  }
  {
    // A lower-case content type of a POST becomes "Content-Type" and stays the only one.
    emulator_.ClearRequests();
    std::string headers = "content-type: application/json";
    WebRequest(url, 1, "{}", nullptr, nullptr, &headers);
    // The line is rewritten where it stands, ahead of the appended defaults, and it keeps the form
    // type from being added.
    EXPECT_EQ(headers, "Content-Type: application/json\r\nAccept: */*\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn\r\n" + kDefaultAgentLine);
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    // The argument "{}" is a text of two bytes, unlike the bare {} of the other calls, which
    // stands for an empty body.
    EXPECT_EQ(request.body, "{}");
  }
}

TEST_F(WebRequestTest, AReusedHeaderVariableSendsTheFirstReferer) {
  std::string headers = kBrowserAgent;
  const std::string first = Url("/test/echo?first");
  // This call leaves its completed lines in the variable, the referer of the first address among
  // them. The second call finds a referer there and adds none for its own address. The form type
  // was not added by the GET, so the POST still appends it.
  WebRequest(first, 0, {}, nullptr, nullptr, &headers);
  WebRequest(Url("/test/echo?second"), 1, "a=1", nullptr, nullptr, &headers);
  const auto requests = emulator_.Requests();
  // An assertion that ends the test, because the lines below index the second request.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("Referer"), first);
  EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(WebRequestTest, CookiesGivenEmptyAreSentAndMergedAbsentOnesAreNot) {
  {
    std::string cookies;
    std::string cookiesOut;
    WebRequest(Url("/test/cookies/set?b=3&c=4"), 0, {}, &cookies, &cookiesOut);
    const auto request = OnlyRequest();
    // Equal to "" only when the header was sent with an empty value; a missing header holds no
    // value and would not match. The null pointer further down gives that other case.
    EXPECT_EQ(request.Header("Cookie"), "");
    EXPECT_EQ(cookies, "b=3; c=4");
    EXPECT_EQ(cookiesOut, "b=3; c=4");
  }
  {
    emulator_.ClearRequests();
    std::string cookies = "a=1; b=2";
    std::string cookiesOut;
    WebRequest(Url("/test/cookies/set?b=3&c=4"), 0, {}, &cookies, &cookiesOut);
    EXPECT_EQ(OnlyRequest().Header("Cookie"), "a=1; b=2");
    // The answer's cookies come first in their own order, then those of the caller's that it did
    // not replace: b=2 gives way to b=3, and a=1 moves to the end.
    EXPECT_EQ(cookies, "b=3; c=4; a=1");
    EXPECT_EQ(cookiesOut, "b=3; c=4; a=1");
  }
  {
    emulator_.ClearRequests();
    std::string cookiesOut = "stale=1";
    WebRequest(Url("/test/cookies/set?b=3&c=4"), 0, {}, nullptr, &cookiesOut);
    EXPECT_FALSE(OnlyRequest().Header("Cookie").has_value());
    // With no cookies passed in there is nothing to merge, and the old content of the output is
    // replaced rather than extended.
    EXPECT_EQ(cookiesOut, "b=3; c=4");
  }
  {
    // No "Set-Cookie" in the answer: both texts come back normalised.
    std::string cookies = "a=1;b=2";
    std::string cookiesOut;
    WebRequest(Url("/test/echo"), 0, {}, &cookies, &cookiesOut);
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(cookiesOut, "a=1; b=2");
  }
  {
    // A deleted cookie leaves the merged text; mergeCookies false leaves `cookies` alone.
    std::string cookies = "a=1; b=2";
    std::string cookiesOut;
    WebRequest(Url("/test/cookies/delete?b"), 0, {}, &cookies, &cookiesOut);
    EXPECT_EQ(cookies, "a=1");
    std::string kept = "a=1; b=2";
    // The last argument turns merging off. The output then holds just what the answer set, so the
    // deletion shows as "b=deleted" instead of removing b from a merged text.
    WebRequest(Url("/test/cookies/delete?b"), 0, {}, &kept, &cookiesOut, nullptr, nullptr, nullptr,
               false, {}, {}, 0, {}, {}, 1, nullptr, false);
    EXPECT_EQ(kept, "a=1; b=2");
    EXPECT_EQ(cookiesOut, "b=deleted");
  }
}

TEST_F(WebRequestTest, RedirectsAreFollowedUnlessNoRedirect) {
  int status = 0;
  std::string responseHeaders;
  std::string cookiesOut;
  // The target's "?" and "=" are percent-encoded so that they stay part of the "to" value; the
  // last hop asks for /test/cookies/set?z=9.
  std::string body = WebRequest(Url("/test/redirect?n=2&to=/test/cookies/set%3Fz%3D9"), 0, {},
                                nullptr, &cookiesOut, nullptr, &responseHeaders, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(cookiesOut, "z=9");
  // The hops' answers carry a "Location" line, so its absence shows that the text holds the
  // headers of the final answer only.
  EXPECT_EQ(responseHeaders.find("Location:"), std::string::npos);

  emulator_.ClearRequests();
  // The true at the end is the no-redirect flag: the 302 itself is handed back, and one recorded
  // request proves that nothing followed it.
  body = WebRequest(Url("/test/redirect?n=1&code=302"), 0, {}, nullptr, nullptr, nullptr,
                    &responseHeaders, &status, true);
  EXPECT_EQ(status, 302);
  EXPECT_NE(responseHeaders.find("Location: "), std::string::npos);
  EXPECT_EQ(emulator_.Requests().size(), 1u);
}

// A POST that a 301, 302 or 303 redirects goes on as a GET without body, as browsers do; one
// that a 307 or 308 redirects goes on as the same POST with its whole body, hop after hop.
TEST_F(WebRequestTest, ARedirectedPostReachesItsTarget) {
  const std::string form = "name=a&folder_id=5100001";
  const struct {
    int code;
    const char* verb;
    std::string body;
  } cases[] = {
      {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", form}, {308, "POST", form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    emulator_.ClearRequests();
    int status = 0;
    const std::string answer =
        WebRequest(Url("/test/redirect?n=1&code=" + std::to_string(c.code)), 1, form, nullptr,
                   nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, 200);
    const auto targets = emulator_.RequestsTo("/test/echo");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].method, c.verb);
    EXPECT_EQ(targets[0].body, c.body);
    // The echo answers with head plus body, so this also shows that the caller receives the
    // target's answer and not that of a hop.
    EXPECT_EQ(answer, targets[0].rawHead + targets[0].body);
    const auto hops = emulator_.RequestsTo("/test/redirect");
    // The count n runs down to 0, and n=0 still redirects: n=1, then n=0, then the echo address.
    // That makes two hops and three requests in all.
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].method, "POST");
    EXPECT_EQ(hops[0].body, form);
    // The second hop already has the new verb, so a 301, 302 or 303 changes the POST at the first
    // redirect, not just at the target.
    EXPECT_EQ(hops[1].method, c.verb);
    EXPECT_EQ(hops[1].body, c.body);
  }
}

TEST_F(WebRequestTest, OnlyTheHostARequestWasSentToSetsItsCookies) {
  devserver::ScriptedHost* other = StartScriptedHost();
  ASSERT_NE(other, nullptr) << LastError();
  devserver::ScriptedAnswer answer;
  answer.body = "<a href=\"account.php?action=logout&demo\">退出</a>";
  // The first cookie has the name of the caller's session cookie and the second a name the caller
  // does not have, so both replacing and adding would show in the merged text.
  answer.extraHeaderLines = {"Set-Cookie: PHPSESSID=other; path=/", "Set-Cookie: x=1"};
  other->Script("/session", {answer});

  using Routine = std::function<void(const std::string&, std::string*, std::string*)>;
  // Both routines are wrapped into one signature, so that the same cases hold for each of them.
  const std::pair<const char*, Routine> routines[] = {
      {"WebRequest", [](const std::string& url, std::string* cookies,
                        std::string* out) { WebRequest(url, 0, {}, cookies, out); }},
      {"InetRequest", [](const std::string& url, std::string* cookies,
                         std::string* out) { InetRequest(url, 0, {}, cookies, out); }},
  };
  const std::string session = "PHPSESSID=mine; ylogin=1";
  struct Case {
    std::string url;
    std::string merged;    // the session afterwards
    size_t otherRequests;  // requests that reach the other host (two calls)
  };
  const Case cases[] = {
      // A redirect to another host: its answer sets nothing.
      {Url("/test/redirect?n=1&to=https://" + other->Host() + "/session"), session, 2},
      // A redirect to the same host over plain HTTP (the listener answers it): nothing either.
      {Url("/test/redirect?n=0&to=" + PlainUrl("/test/cookies/set%3FPHPSESSID%3Dplain")), session,
       0},
      // Redirects on the account host itself: its answer's cookie wins as always.
      {Url("/test/redirect?n=2&to=/test/cookies/set%3FPHPSESSID%3Dnew"), "PHPSESSID=new; ylogin=1",
       0},
  };
  for (const auto& [name, routine] : routines) {
    for (const Case& c : cases) {
      other->ClearRequests();
      std::string cookies = session;
      std::string cookiesOut;
      routine(c.url, &cookies, &cookiesOut);
      EXPECT_EQ(cookies, c.merged) << name << " " << c.url;
      EXPECT_EQ(cookiesOut, c.merged) << name << " " << c.url;
      // Without cookies of its own the caller gets none from another host either.
      std::string fresh;
      routine(c.url, nullptr, &fresh);
      // Where the session is expected unchanged, nothing may be set for a caller without cookies
      // either. In the remaining case only the answer's own cookie appears, without "ylogin",
      // which came from the caller.
      EXPECT_EQ(fresh, c.merged == session ? "" : "PHPSESSID=new") << name << " " << c.url;
      // The other host was reached, and the session never went to it.
      const auto reached = other->Requests();
      EXPECT_EQ(reached.size(), c.otherRequests) << name << " " << c.url;
      for (const auto& request : reached) {
        // The header must be missing altogether; one sent with an empty value would fail here.
        EXPECT_FALSE(request.Header("Cookie").has_value()) << name;
      }
    }
  }
}

TEST_F(WebRequestTest, BodyBytesAreSentRawInsteadOfTheText) {
  // The length is given because the first byte is NUL, which would end a plain C string at once.
  // D6 D0 is a character in code page 936 and would turn into E4 B8 AD if the bytes were converted
  // like the text.
  const std::string bytes("\x00\xFF\xD6\xD0\r\n", 6);
  WebRequest(Url("/test/echo"), 1, "ignored", nullptr, nullptr, nullptr, nullptr, nullptr, false,
             bytes);
  EXPECT_EQ(OnlyRequest().body, bytes);
}

TEST_F(WebRequestTest, ChineseInTheAddressGoesOutAsPercentEncodedUtf8) {
  int status = 0;
  WebRequest(Url("/test/echo?name="_gbk + "文件"_gbk), 0, {}, nullptr, nullptr, nullptr, nullptr,
             &status);
  EXPECT_EQ(status, 200);
  // The two characters are CE C4 BC FE in code page 936, so they are converted to UTF-8 before the
  // percent-encoding, while "?" and "=" stay as they are.
  EXPECT_EQ(OnlyRequest().target, "/test/echo?name=%E6%96%87%E4%BB%B6");
}

TEST_F(WebRequestTest, TimeoutSecondsSetTheObjectsTimeoutsUnlessMinusOne) {
  struct Case {
    int seconds;
    int connectMs;
    int stallMs;
  };
  // 15 s for each of the four phases: resolve + connect bound the set-up together.
  const Case cases[] = {{0, 30000, 15000}, {-5, 30000, 15000}, {3, 6000, 3000}};
  // Zero and negative values both give the 15 s default: 15000 + 15000 = 30000 for the set-up and
  // 15000 for a stall. With 3 the result is 3000 + 3000 = 6000 and 3000.
  for (const auto& c : cases) {
    RequestObject object;
    WebRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr, false, {}, {},
               c.seconds, {}, {}, 1, &object);
    EXPECT_EQ(object.ConnectTimeoutMs(), c.connectMs) << c.seconds;
    EXPECT_EQ(object.StallTimeoutMs(), c.stallMs) << c.seconds;
  }
  RequestObject object;
  // The first two values add up to the connect limit, 0 + 2000 = 2000; of the last two, 5000 is
  // the one that shows as the stall limit. The call below must leave both alone, where a 0 for the
  // seconds would set 30000 and 15000.
  object.SetTimeouts(0, 2000, 4000, 5000);
  int status = 0;
  WebRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr, &status, false, {}, {},
             kKeepObjectTimeouts, {}, {}, 1, &object);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(object.ConnectTimeoutMs(), 2000);
  EXPECT_EQ(object.StallTimeoutMs(), 5000);
  // An object whose timeouts nobody set keeps its own defaults, which are twice those that a call
  // with 0 seconds sets.
  RequestObject fresh;
  WebRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr, false, {}, {},
             kKeepObjectTimeouts, {}, {}, 1, &fresh);
  EXPECT_EQ(fresh.ConnectTimeoutMs(), 60000);
  EXPECT_EQ(fresh.StallTimeoutMs(), 30000);
}

TEST_F(WebRequestTest, AnAnswerSlowerThanTheTimeoutFailsQuietly) {
  // The outputs start with values that a failure has to overwrite, so an output left untouched
  // cannot pass as a reset one.
  int status = -1;
  std::string responseHeaders = "old";
  std::string cookies = "a=1";
  std::string body;
  // The answer takes 4000 ms against a timeout of 1 s, so the call has to give up first. The 20 s
  // only keep a hang from going unnoticed.
  testutil::FinishesWithin(std::chrono::seconds(20), [&] {
    body = WebRequest(Url("/test/slow?ms=4000"), 0, {}, &cookies, nullptr, nullptr,
                      &responseHeaders, &status, false, {}, {}, 1);
  });
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(responseHeaders, "");
  // With no answer there is nothing to merge, and the caller keeps its session cookies after a
  // failed call.
  EXPECT_EQ(cookies, "a=1");
}

TEST_F(WebRequestTest, AnUnreachableHostGivesEmptyBytesAndStatusZero) {
  int status = -1;
  std::string cookiesOut = "x=1";
  const std::string body =
      WebRequest("https://127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort()) + "/", 0, {},
                 nullptr, &cookiesOut, nullptr, nullptr, &status);
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  // The output text is emptied even though no answer arrived; the old "x=1" must not pass for a
  // cookie of this call.
  EXPECT_EQ(cookiesOut, "");
}

TEST_F(WebRequestTest, TheReusedRequestObjectServesSeveralCalls) {
  // One object is handed to all three calls, so a status or body left over from an earlier one
  // must not disturb the next. The 201 also shows that the body of a status other than 200 is
  // returned.
  RequestObject object;
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    const std::string body =
        WebRequest(Url("/test/status?code=201&body=x"), 0, {}, nullptr, nullptr, nullptr, nullptr,
                   &status, false, {}, {}, 0, {}, {}, 1, &object);
    EXPECT_EQ(status, 201);
    EXPECT_EQ(body, "x");
  }
}

TEST_F(WebRequestTest, ARedirectLoopEndsAsAFailure) {
  int status = -1;
  const std::string body =
      WebRequest(Url("/test/redirect-loop"), 0, {}, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  // The first request plus one for each redirect followed. The redirect after those fails the call
  // as a whole: its own status and body are not handed out.
  EXPECT_EQ(emulator_.Requests().size(), static_cast<size_t>(kMaxRedirects) + 1);
}

TEST_F(WebRequestTest, AnAbortFromAnotherThreadEndsAStalledAnswer) {
  AbortToken token;
  std::string body = "unset";
  int status = -1;
  // Waits, for at most 10 s, until the emulator has recorded the request, so that the abort meets
  // a call already waiting for its answer and not one still connecting.
  std::thread aborter([&] {
    emulator_.WaitForRequests(1, 10000);
    token.Abort();
  });
  testutil::FinishesWithin(std::chrono::seconds(10), [&] {
    // The scope is opened inside the lambda because FinishesWithin runs it on another thread: it
    // has to surround the call on the thread that makes it.
    ScopedAbortToken scope(&token);
    // Ten of the 100 promised bytes arrive, then nothing for 60 s, and the call's own timeout is
    // 60 s too. Within the 10 s of the guard only the abort can end it, and the ten bytes are
    // dropped.
    body = WebRequest(Url("/test/stall?bytes=10&length=100&ms=60000"), 0, {}, nullptr, nullptr,
                      nullptr, nullptr, &status, false, {}, {}, 60);
  });
  // A std::thread that is still joinable when destroyed ends the program, and the thread uses the
  // token, which therefore has to outlive it.
  aborter.join();
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
}

TEST_F(WebRequestTest, ProxyGetsAbsoluteRequestsAndTunnelsWithBasicAuthorisation) {
  testing::RawTcpServer proxy;
  ASSERT_TRUE(proxy.Start(
      [&](int fd, const std::string& head) { testing::ServeAsProxy(proxy, fd, head); }));
  // "用户" in code page 936 is D3 C3 BB A7; Basic takes the bytes as they are.
  const std::string user = "用户"_gbk;
  // The password contains a colon itself. In Basic authorisation the first colon ends the user
  // name, so "p:w" stays whole.
  const std::string expectedAuth =
      "Proxy-Authorization: Basic " + core::Base64Encode(user + ":p:w");

  const std::string plain = PlainUrl("/test/echo");
  const std::string body = WebRequest(plain, 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      false, {}, proxy.HostPort(), 0, user, "p:w", 1);
  EXPECT_EQ(body, "proxied");
  ASSERT_EQ(proxy.Heads().size(), 1u);
  const std::string head = proxy.Heads()[0];
  // A proxy gets the full address in the request line, as it has to learn from there which host is
  // meant.
  EXPECT_EQ(head.rfind("GET " + plain + " HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find(expectedAuth + "\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Proxy-Connection"), std::string::npos) << head;

  // https goes through a tunnel; the authorisation is for the proxy only.
  int status = 0;
  WebRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr, &status, false, {},
             proxy.HostPort(), 0, user, "p:w", 1);
  EXPECT_EQ(status, 200);
  // The proxy's record is never cleared in this test, so each call adds one head: index 1 is the
  // tunnel's, index 2 that of the last call.
  ASSERT_EQ(proxy.Heads().size(), 2u);
  const std::string connect = proxy.Heads()[1];
  EXPECT_EQ(connect.rfind("CONNECT " + emulator_.AccountHost() + " HTTP/1.1\r\n", 0), 0u)
      << connect;
  EXPECT_NE(connect.find(expectedAuth + "\r\n"), std::string::npos) << connect;
  // OnlyRequest() holds although two calls were made: the proxy answered the plain one itself with
  // "proxied", and only the tunnelled request reached the emulator.
  EXPECT_FALSE(OnlyRequest().Header("Proxy-Authorization").has_value());

  // Another authorisation mode, or no user: no authorisation at all.
  WebRequest(plain, 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr, false, {}, proxy.HostPort(),
             0, user, "p:w", 0);
  // User and password are still passed here; the mode 0 at the end is what leaves the
  // authorisation out.
  ASSERT_EQ(proxy.Heads().size(), 3u);
  EXPECT_EQ(proxy.Heads()[2].find("Proxy-Authorization"), std::string::npos);
  proxy.Stop();
}

class UntrustedWebRequestTest : public testutil::TransportTestBase {
 protected:
  // SetUp() asks for these options before it starts the emulator, so the certificate is settled by
  // then. The override replaces the base's version whole, and Fixture() is not consulted here.
  devserver::Options EmulatorOptions() override {
    devserver::Options options;
    options.untrustedCertificate = true;
    return options;
  }
};

TEST_F(UntrustedWebRequestTest, AServerCertificateFromAnUnknownCaIsRefused) {
  int status = -1;
  const std::string body =
      WebRequest(Url("/test/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  // The certificate is checked during the TLS handshake, before any HTTP is sent, so the emulator
  // must not have recorded a request. Status 0 alone would not show that.
  EXPECT_TRUE(emulator_.Requests().empty());
}

}  // namespace
}  // namespace qitong::net

// Host, port and path of URLs, and the wire form of URLs and header fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "net/inet_request.h"
#include "net/url_parts.h"
#include "net/wire_format.h"

namespace qitong::net {
namespace {

using core::literals::operator""_gbk;

TEST(UrlParts, HostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"https://Example.com:8443/a/b?x=1", "example.com", "example.com:8443", 8443, "/a/b?x=1"},
      {"example.com", "example.com", "example.com", 80, "/"},
      {"https://host/", "host", "host", 443, "/"},
      {"http://host:81", "host", "host:81", 81, "/"},
      {"HTTPS://HOST/Path?Q=A", "host", "host", 443, "/Path?Q=A"},
      {"http://127.0.0.1:8443/test/echo?a=b/c", "127.0.0.1", "127.0.0.1:8443", 8443,
       "/test/echo?a=b/c"},
      // A host that also occurs inside the scheme is searched after the scheme marker.
      {"http://tp/x", "tp", "tp", 80, "/x"},
      {"https://s/p", "s", "s", 443, "/p"},
      {"http://host:abc/x", "host", "host:abc", 0, "/x"},
      // The top of the port range, and one past it.
      {"http://h:65535/x", "h", "h:65535", 65535, "/x"},
      {"http://h:65536/x", "h", "h:65536", 0, "/x"},
      {"example.com/dir/file.zip", "example.com", "example.com", 80, "/dir/file.zip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostOfUrl(c.url, false), c.host) << c.url;
    EXPECT_EQ(HostOfUrl(c.url, true), c.hostWithPort) << c.url;
    EXPECT_EQ(PortOfUrl(c.url), c.port) << c.url;
    EXPECT_EQ(PathOfUrl(c.url), c.path) << c.url;
  }
}

TEST(UrlParts, PathKeepsChineseTextAndHostIsLoweredOnlyInAscii) {
  const std::string url = "http://A.example/下载/文件.zip"_gbk;
  EXPECT_EQ(HostOfUrl(url, false), "a.example");
  EXPECT_EQ(PathOfUrl(url), "/下载/文件.zip"_gbk);
}

TEST(InetProxy, HttpUrlsGetTheHttpRuleAndHttpsUrlsTheProxyItself) {
  EXPECT_EQ(InetProxyList("http://a.example/", "1.2.3.4:8080"), "http=1.2.3.4:8080");
  EXPECT_EQ(InetProxyList("https://a.example/", "1.2.3.4:8080"), "1.2.3.4:8080");
  EXPECT_EQ(InetProxyList("HTTPS://a.example/", "1.2.3.4:8080"), "1.2.3.4:8080");
  EXPECT_EQ(InetProxyList("http://a.example/", ""), "");
  // Both lists lead to the proxy for their own kind of URL.
  EXPECT_EQ(ProxyForScheme("http=1.2.3.4:8080", false), "1.2.3.4:8080");
  EXPECT_EQ(ProxyForScheme("1.2.3.4:8080", true), "1.2.3.4:8080");
  // An entry for another scheme is no proxy for this one.
  EXPECT_EQ(ProxyForScheme("http=1.2.3.4:8080", true), "");
  EXPECT_EQ(ProxyForScheme("https=h:1 http=g:2", false), "g:2");
  EXPECT_EQ(ProxyForScheme("https=h:1;bare:3", false), "bare:3");
  EXPECT_EQ(ProxyForScheme("", false), "");
}

TEST(WireUrl, EncodesOnlyWhatCannotGoOnTheWireAsItIs) {
  EXPECT_EQ(WireUrl("https://h/a%20b?x=1&y=/z"), "https://h/a%20b?x=1&y=/z");
  EXPECT_EQ(WireUrl("https://h/a b\x01"), "https://h/a%20b%01");
  // "下" is E4 B8 8B in UTF-8.
  EXPECT_EQ(WireUrl("https://h/下"_gbk), "https://h/%E4%B8%8B");
  EXPECT_TRUE(IsHttpUrl("HTTP://h/"));
  EXPECT_TRUE(IsHttpUrl("https://h"));
  EXPECT_FALSE(IsHttpUrl("ftp://h/"));
  EXPECT_FALSE(IsHttpUrl("file:///etc/passwd"));
}

TEST(CurlHeaderList, SendsTheFieldsInOrderAndKeepsLibcurlsOwnHeadersOff) {
  using List = std::vector<std::string>;
  const std::vector<HeaderField> fields = {
      {"Cookie", ""},    {"accept", "text/html"}, {"Referer", "https://h/"},
      {"Accept", "*/*"}, {"", "no name"},         {"X-Bad", "a\r\nInjected: 1"}};
  EXPECT_EQ(
      CurlHeaderList(fields, false, false),
      (List{"Cookie;", "Accept: */*", "Referer: https://h/", "X-Bad: aInjected: 1", "Expect:"}));
  EXPECT_EQ(CurlHeaderList({}, true, true),
            (List{"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}));
  EXPECT_EQ(CurlHeaderList({{"Content-Type", "application/json"}}, true, false),
            (List{"Content-Type: application/json", "Accept:", "Expect:"}));
}

}  // namespace
}  // namespace qitong::net

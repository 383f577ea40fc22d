// Cookie texts: collecting "Set-Cookie" lines, merging, cookie names and distinct items.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "net/cookies.h"
#include "net/curl_transfer.h"

namespace qitong::net {
namespace {

using core::literals::operator""_gbk;

TEST(CollectSetCookies, KeepsNameAndValueOfEachSetCookieLine) {
  struct Case {
    const char* headers;
    const char* expected;
  };
  const Case cases[] = {
      {"Set-Cookie: sid=abc; path=/\r\nSet-Cookie: uid=7", "sid=abc; uid=7"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nContent-Type: text/html\r\n\r\n", "a=1"},
      {"Content-Type: text/html", ""},
      {"", ""},
      // Only "Set-Cookie" before the first ": " counts, in this exact case.
      {"set-cookie: a=1\r\nSet-Cookie2: b=2\r\nX-Set-Cookie: c=3", ""},
      // Without ";" every "Set-Cookie:" goes, whatever its case, and the rest is trimmed.
      {"Set-Cookie:   tok=xyz  ", "tok=xyz"},
      {"Set-Cookie: a=set-cookie:b", "a=b"},
      // With ";" the value runs from the first "Set-Cookie:" to the first ";" after it.
      {"Set-Cookie: a=1;b=2;path=/", "a=1"},
      {"Set-Cookie: a=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT", "a=deleted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CollectSetCookies(c.headers), c.expected) << c.headers;
  }
}

TEST(CollectSetCookies, TrimsFullWidthSpacesToo) {
  EXPECT_EQ(CollectSetCookies("Set-Cookie: \xA1\xA1"
                              "a=1\xA1\xA1; path=/"),
            "a=1");
}

TEST(CookiesOfAnswer, ComeOnlyFromTheSchemeHostAndPortTheRequestWasSentTo) {
  struct Case {
    std::string requestUrl;
    std::string finalUrl;
    bool taken;
  };
  const Case cases[] = {
      {"https://pan.example/mydisk.php", "https://pan.example/account.php?x=1", true},
      {"https://Pan.Example/a", "https://pan.example:443/b", true},
      {"https://127.0.0.1:8443/a", "https://127.0.0.1:8443/b", true},
      {"https://pan.example/下载/文件"_gbk, "https://pan.example/%E4%B8%8B%E8%BD%BD", true},
      {"https://127.0.0.1:8443/a", "https://127.0.0.1:8444/a", false},
      {"https://pan.example/a", "http://pan.example/a", false},
      {"https://pan.example/a", "https://other.example/a", false},
      {"https://pan.example/a", "https://pan.example.other.example/a", false},
      {"https://pan.example/a", "https://pan.example@other.example/a", false},
      {"https://pan.example/a", "", false},
  };
  const std::string head = "Set-Cookie: PHPSESSID=x; path=/\r\nSet-Cookie: y=1\r\n";
  for (const Case& c : cases) {
    EXPECT_EQ(SameOrigin(c.requestUrl, c.finalUrl), c.taken) << c.finalUrl;
    EXPECT_EQ(CookiesOfAnswer(c.requestUrl, c.finalUrl, head), c.taken ? "PHPSESSID=x; y=1" : "")
        << c.finalUrl;
  }
}

TEST(MergeCookies, NewValuesWinAndDeletedItemsGo) {
  struct Case {
    const char* oldCookies;
    const char* newCookies;
    const char* expected;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"a=1; b=2", "b=deleted", "a=1"},
      {"a=1;b=2", "", "a=1; b=2"},
      {"", "a=1", "a=1"},
      {"", "", ""},
      {"x=p q", "", "x=pq"},
      // Among several old items of one name the first wins; identical items are kept once.
      {"a=1; a=2; b=3", "", "a=1; b=3"},
      {"", "a=1; a=1; b=2", "a=1; b=2"},
      // A new "deleted" item hides the old one of its name and is dropped itself.
      {"sid=old; uid=7", "sid=deleted; t=1", "t=1; uid=7"},
      // Items without "=" are named by their whole text.
      {"flag; a=1", "flag", "flag; a=1"},
  };
  for (const auto& c : cases) {
    std::string oldCookies = c.oldCookies;
    std::string newCookies = c.newCookies;
    EXPECT_EQ(MergeCookies(oldCookies, newCookies), c.expected)
        << c.oldCookies << " + " << c.newCookies;
    EXPECT_EQ(oldCookies, c.expected);
  }
}

TEST(MergeCookies, WritesBothTextsBackWithoutSpaces) {
  std::string oldCookies = "a = 1; b=2";
  std::string newCookies = "c=3;  d=4";
  MergeCookies(oldCookies, newCookies);
  EXPECT_EQ(newCookies, "c=3;d=4");
  EXPECT_EQ(oldCookies, "c=3; d=4; a=1; b=2");
}

TEST(MergeCookies, RemovesFullWidthSpacesButKeepsChineseValues) {
  // "啊" is B0 A1 in code page 936: its trail byte A1 followed by A1 is no full-width space.
  std::string oldCookies = "n="_gbk + "啊"_gbk + "\xA1\xA1";
  std::string newCookies;
  EXPECT_EQ(MergeCookies(oldCookies, newCookies), "n="_gbk + "啊"_gbk);
}

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(CookieName(" sid =abc=def"), "sid");
  EXPECT_EQ(CookieName("flag "), "flag");
  EXPECT_EQ(CookieName(""), "");
  EXPECT_EQ(CookieName("=x"), "");
}

TEST(DistinctItems, KeepsTheFirstOfIdenticalItems) {
  EXPECT_EQ(DistinctItems("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(DistinctItems("a; A", "; "), "a; A");
  EXPECT_EQ(DistinctItems("a; b; ", "; "), "a; b");
  EXPECT_EQ(DistinctItems("a; ; ; b", "; "), "a; ; b");
  EXPECT_EQ(DistinctItems("", "; "), "");
  EXPECT_EQ(DistinctItems("a,b,a", ","), "a,b");
}

}  // namespace
}  // namespace qitong::net

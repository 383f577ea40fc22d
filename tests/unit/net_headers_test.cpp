// Header lines, spaces and the method index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "net/headers.h"
#include "net/http_method.h"
#include "net/spaces.h"

namespace qitong::net {
namespace {

using core::literals::operator""_gbk;

TEST(HeaderNameAndValue, SplitAtTheFirstColonAndTrimBothKindsOfSpaces) {
  struct Case {
    std::string line;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"Accept: */*", "Accept", "*/*"},
      {"  Referer :  https://a.example/x:y  ", "Referer", "https://a.example/x:y"},
      {"X:", "X", ""},
      {":v", "", "v"},
      {"no colon here", "", ""},
      {"", "", ""},
      {"\xA1\xA1Name\xA1\xA1:\xA1\xA1value \xA1\xA1", "Name", "value"},
      // Tabs are no spaces here.
      {"A:\tb\t", "A", "\tb\t"},
      // Given a whole header text, the value is everything after its first ":".
      {"User-Agent: X\r\nAccept: */*", "User-Agent", "X\r\nAccept: */*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderValue(c.line), c.value) << c.line;
  }
}

TEST(SplitHeaderLines, SplitsAtCrLfOnly) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitHeaderLines("a: 1\r\nb: 2"), (Lines{"a: 1", "b: 2"}));
  EXPECT_EQ(SplitHeaderLines("a: 1\r\n"), (Lines{"a: 1"}));
  EXPECT_EQ(SplitHeaderLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitHeaderLines("a\nb\rc"), (Lines{"a\nb\rc"}));
  EXPECT_EQ(SplitHeaderLines(""), Lines{});
}

TEST(Spaces, FullWidthSpaceCountsOnlyAtACharacterBoundary) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\xA1\xA1 x \xA1\xA1"), "x");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(TrimSpaces("\tx\t"), "\tx\t");
  // "啊" (B0 A1) followed by A1 A1: the first A1 is a trail byte, the pair after it a space.
  EXPECT_EQ(TrimSpaces("啊"_gbk + "\xA1\xA1"), "啊"_gbk);
  // "啊" followed by a lone A1: no full-width space at the end.
  EXPECT_EQ(TrimSpaces("啊"_gbk + "\xA1"), "啊"_gbk + "\xA1");
  EXPECT_EQ(RemoveSpaces("a b\xA1\xA1"
                         "c "),
            "abc");
  EXPECT_EQ(RemoveSpaces("啊"_gbk + "\xA1\xA1 "), "啊"_gbk);
}

TEST(MethodVerb, MapsTheIndexTableAndFallsBackToGet) {
  const char* verbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(MethodVerb(i), verbs[i]);
  EXPECT_EQ(MethodVerb(8), "GET");
  EXPECT_EQ(MethodVerb(-1), "GET");
}

}  // namespace
}  // namespace qitong::net

// Tests of EscapeText, UnescapeText, DecodeUnicodeBytes and the JScript literal rules: vectors
// made once by a real JavaScript engine (tests/fixtures/js), plus the JScript-only rules by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/js_literal.h"
#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::core {
namespace {

using namespace literals;

nlohmann::json LoadVectors() {
  std::ifstream in(std::string(QITONG_FIXTURES) + "/js/vectors.json");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return nlohmann::json::parse(buffer.str(), nullptr, false);
}

const nlohmann::json& Vectors() {
  static const nlohmann::json vectors = LoadVectors();
  return vectors;
}

// The code-936 text of a fixture string, which must survive the round trip unchanged.
std::string Gbk(const std::string& utf8) {
  std::string text = platform::Utf8ToCp936(utf8);
  EXPECT_EQ(platform::Cp936ToUtf8(text), utf8) << "fixture input not representable in code 936";
  return text;
}

TEST(JsVectors, FixtureIsPresent) {
  ASSERT_FALSE(Vectors().is_discarded());
  ASSERT_TRUE(Vectors().contains("escape"));
  ASSERT_TRUE(Vectors().contains("unescape"));
  ASSERT_TRUE(Vectors().contains("literal"));
}

TEST(JsVectors, EscapeTextMatchesTheEngine) {
  for (const auto& v : Vectors().value("escape", nlohmann::json::array())) {
    const std::string input = v["input"];
    const std::string prefix = v["prefix"];
    const std::string expected = v["expected"];
    EXPECT_EQ(EscapeText(Gbk(input), v["brackets"], v["punctuation"], prefix), expected)
        << testing::PrintToString(input) << " prefix " << prefix;
  }
}

TEST(JsVectors, UnescapeTextMatchesTheEngine) {
  for (const auto& v : Vectors().value("unescape", nlohmann::json::array())) {
    const std::string input = v["input"];
    if (v["fallback"]) {
      // The engine failed or gave empty text: the result is the fallback, never the input.
      continue;
    }
    const std::string expected = v["expected"];
    EXPECT_EQ(UnescapeText(Gbk(input)), platform::Utf8ToCp936(expected))
        << testing::PrintToString(input);
  }
}

TEST(JsVectors, LiteralDecodingMatchesTheEngine) {
  for (const auto& v : Vectors().value("literal", nlohmann::json::array())) {
    const std::string input = v["input"];
    bool ok = false;
    std::u16string got = DecodeJsStringLiteral(platform::Utf8ToUtf16(input), ok);
    ASSERT_EQ(ok, v["ok"].get<bool>()) << testing::PrintToString(input);
    if (ok) {
      EXPECT_EQ(got, platform::Utf8ToUtf16(v["expected"].get<std::string>()))
          << testing::PrintToString(input);
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

// Rules where the ES3-era JScript engine differs from node, so no vector covers them.
TEST(JsLiteral, JScriptOnlyRules) {
  struct Case {
    std::u16string body;
    bool ok;
    std::u16string expected;
  } cases[] = {
      {u"\\v1", true, u"v1"},  // JScript: "\v" is "v"
      {u"\\x4", true, u"x4"},  // too few hexadecimal digits: the letter itself
      {u"\\xZZ", true, u"xZZ"},  {u"\\u12G4", true, u"u12G4"}, {u"\\u", true, u"u"},
      {u"a\u2028b", false, u""},  // unescaped line separators end the line
      {u"a\u2029b", false, u""}, {u"a\\\u2028b", true, u"ab"},  // escaped: a line continuation
      {u"a'+'b", false, u""},  // an apostrophe would end the literal: refused
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(DecodeJsStringLiteral(c.body, ok), c.expected);
    EXPECT_EQ(ok, c.ok);
  }
  bool ok = false;
  EXPECT_EQ(DecodeJsStringLiteralText("\\u6587\\'"_gbk, ok), "文'"_gbk);
  EXPECT_TRUE(ok);
  EXPECT_EQ(DecodeJsStringLiteralText("x\\", ok), "");
  EXPECT_FALSE(ok);
}

TEST(JsEscape, EscapeAndUnescapeAreInverse) {
  std::u16string all;
  for (char32_t c = 1; c < 0x3000; c += 7) all += static_cast<char16_t>(c);
  EXPECT_EQ(JsUnescape(JsEscape(all)), all);
  EXPECT_EQ(JsEscape(u"@*_+-./ a\u00FF\u0100"), u"@*_+-./%20a%FF%u0100");
  EXPECT_EQ(JsUnescape(u"%u4e2D%4a%%4%u12%U0041"), u"\u4E2DJ%%4%u12%U0041");
}

TEST(EscapeText, CallerArgumentsGiveBackslashUEscapes) {
  EXPECT_EQ(EscapeText("a b", false, false, "\\u"), "a%20b");
  EXPECT_EQ(EscapeText("文"_gbk, false, false, "\\u"), "\\u6587");
  EXPECT_EQ(EscapeText("it's", false, false, "\\u"), "it\\u2019s");
  EXPECT_EQ(EscapeText("line\nbreak", false, false, "\\u"), "");
  EXPECT_EQ(EscapeText("trailing\\", false, false, "\\u"), "");
  // A two-byte character whose trail byte is a backslash is one character, not an escape.
  EXPECT_EQ(EscapeText("\x81\x5Cn", false, false, "%u"), "%u4E57n");
}

TEST(UnescapeText, TurnsServiceAnswersIntoText) {
  EXPECT_EQ(UnescapeText("{\"info\":\"\\u6587\\u4ef6\"}"), "{\"info\":\"文件\"}"_gbk);
  EXPECT_EQ(UnescapeText("it's\r\nnext"), "it's\r\nnext");
  EXPECT_EQ(UnescapeText("\x81\x5Cu4e2d"), "\x81\x5Cu4e2d");  // no escape across a character
  EXPECT_EQ(UnescapeText("\\ud83d\\ude00"), "\x94\x39\xFC\x36");  // a surrogate pair
  EXPECT_EQ(UnescapeText("\\udc00"), "?");  // a lone surrogate is no character
}

TEST(UnescapeText, FallsBackToUtf16BytesWhenTheLiteralFails) {
  // "a\n" fails as a literal (a line feed); its bytes 61 0A read as UTF-16 give U+0A61 (Gurmukhi),
  // nothing a caller parses.
  EXPECT_EQ(UnescapeText("a\n"), Utf8ToGbk("\xE0\xA9\xA1"));
  EXPECT_EQ(UnescapeText("x\\"), DecodeUnicodeBytes("x\\"));
  EXPECT_EQ(UnescapeText(""), "");
}

TEST(DecodeUnicodeBytes, ReadsUtf16LittleEndian) {
  EXPECT_EQ(DecodeUnicodeBytes(std::string("a\0b\0", 4)), "ab");
  EXPECT_EQ(DecodeUnicodeBytes(std::string("\xFF\xFE"
                                           "a\0",
                                           4)),
            "a");
  EXPECT_EQ(DecodeUnicodeBytes(std::string("\x2D\x4E", 2)), "\xD6\xD0");  // U+4E2D
  EXPECT_EQ(DecodeUnicodeBytes(std::string("a\0b", 3)), "a");             // odd byte ignored
  EXPECT_EQ(DecodeUnicodeBytes(std::string("a\0\0\0b\0", 6)), "a");       // ends at zero
  EXPECT_EQ(DecodeUnicodeBytes(""), "");
}

}  // namespace
}  // namespace qitong::core

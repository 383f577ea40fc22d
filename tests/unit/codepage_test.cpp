// Tests of the code page 936 / UTF-8 / UTF-16 conversions, checked against glibc iconv.
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace qitong::platform {
namespace {

// One strict iconv conversion; std::nullopt when iconv refuses any of it.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::u16string U16(const std::u16string& s) { return s; }

TEST(Utf8ToUtf16, InvalidSequencesFollowTheMaximalSubpartRule) {
  // Cases from the Unicode standard's discussion of U+FFFD substitution (table 3-8 and around).
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xE4\xB8\xAD", u"\u4E2D"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\x80", u"\uFFFD"},                                // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong: C0 never starts anything
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xE4\xB8", u"\uFFFD"},  // truncated at the end: one subpart
      {"\xE4\xB8"
       "A",
       u"\uFFFD"
       "A"},  // truncated, decoding resumes at A
      {"\xF0\x9F\x98"
       "x",
       u"\uFFFDx"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xEF\xBB\xBF"
       "x",
       u"\uFEFFx"},
      {std::string("a\0b", 3), U16(std::u16string(u"a\0b", 3))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"a\u4E2D\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x', 0xDC00}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(Cp936, EveryTwoByteCodeDecodesAsIconvDoes) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      auto expected = Iconv("UTF-8", "CP936", code);
      if (!expected) {
        EXPECT_EQ(Cp936ToUtf8(code), "?") << lead << "," << trail;
        continue;
      }
      ASSERT_EQ(Cp936ToUtf8(code), *expected) << lead << "," << trail;
      ++checked;
    }
  }
  EXPECT_GT(checked, 21000);  // GBK defines 21,886 two-byte codes
}

TEST(Cp936, EveryBmpCharacterEncodesAsIconvDoes) {
  for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string unit(1, static_cast<char16_t>(cp));
    std::string utf8 = Utf16ToUtf8(unit);
    auto expected = Iconv("CP936", "UTF-8", utf8);
    if (!expected || expected->empty() || expected->size() > 2) {
      ASSERT_EQ(Utf16ToCp936(unit), "?") << std::hex << static_cast<unsigned>(cp);
    } else {
      ASSERT_EQ(Utf16ToCp936(unit), *expected) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(Cp936, SingleBytesAndBrokenSequences) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x80", u"\u20AC"},      // euro sign, as Windows code page 936
      {"\xFF", u"?"},           // not a character
      {"\xD6\xD0", u"\u4E2D"},  // 中
      {"\xD6", u"?"},           // lead byte at the end
      {"\xD6\x30"
       "b",
       u"?0b"},                 // 0x30 is no trail byte and survives
      {"\x81\x5C", u"\u4E57"},  // a character whose trail byte is the backslash
      {"\xA1\xAF", u"\u2019"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp936ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(Cp936, CharactersWithoutACode936FormBecomeOneQuestionMarkEach) {
  EXPECT_EQ(Utf16ToCp936(u"\uFEFFa"), "?a");  // byte-order mark
  EXPECT_EQ(Utf16ToCp936(u"\uFFFD"), "?");
  EXPECT_EQ(Utf16ToCp936(u"x\U0001F600y"), "x?y");                // one "?" for a pair
  EXPECT_EQ(Utf16ToCp936(std::u16string{0xDC00, 0xD800}), "??");  // unpaired surrogates
  EXPECT_EQ(Utf16ToCp936(u"\u20AC\u4E2D"), "\x80\xD6\xD0");
  EXPECT_EQ(Utf8ToCp936("\xEF\xBB\xBF{}"), "?{}");
}

}  // namespace
}  // namespace qitong::platform

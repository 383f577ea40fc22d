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

// A two-byte code means what code page 936 makes of it, and where 936 leaves it empty what
// GB18030 (whose two-byte area extends 936's) makes of it.
TEST(Cp936, EveryTwoByteCodeDecodesAsIconvDoes) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      auto expected = Iconv("UTF-8", "CP936", code);
      if (!expected) expected = Iconv("UTF-8", "GB18030", code);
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

// Each BMP character: its code-936 form when 936 has one, else its GB18030 form; and it reads
// back as itself.
TEST(Cp936, EveryBmpCharacterEncodesAsIconvDoesAndReadsBack) {
  int privateForms = 0;
  for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string unit(1, static_cast<char16_t>(cp));
    std::string utf8 = Utf16ToUtf8(unit);
    const std::string inner = Utf16ToCp936(unit);
    ASSERT_EQ(Cp936ToUtf16(inner), unit) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(Utf8ToCp936(utf8), inner) << std::hex << static_cast<unsigned>(cp);
    auto expected = Iconv("CP936", "UTF-8", utf8);
    if (!expected || expected->empty() || expected->size() > 2) {
      expected = Iconv("GB18030", "UTF-8", utf8);
    }
    if (!expected) {
      // Private-use code points glibc's GB18030 leaves out: a four-byte form of their own.
      EXPECT_TRUE(cp >= 0xE000 && cp <= 0xF8FF) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(inner.size(), 4u);
      ++privateForms;
      continue;
    }
    ASSERT_EQ(inner, *expected) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_LT(privateForms, 100);
}

TEST(Cp936, CharactersBeyondTheBmpTakeGb18030FourByteForms) {
  for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += cp < 0x20100 ? 1 : 251) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    auto expected = Iconv("GB18030", "UTF-8", utf8);
    ASSERT_TRUE(expected);
    ASSERT_EQ(Utf8ToCp936(utf8), *expected) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(Cp936ToUtf8(*expected), utf8) << std::hex << static_cast<unsigned>(cp);
  }
  ASSERT_EQ(Utf8ToCp936("\xF4\x8F\xBF\xBF"), *Iconv("GB18030", "UTF-8", "\xF4\x8F\xBF\xBF"));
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

TEST(Cp936, OnlyWhatIsNoCharacterBecomesAQuestionMark) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"\uFEFFa", "\x84\x31\x95\x33"
                   "a"},                         // byte-order mark: a character like any other
      {u"\uFFFD", "\x84\x31\xA4\x37"},           // so is the replacement character
      {u"x\U0001F600y", "x\x94\x39\xFC\x36y"},   // one four-byte form for a pair
      {u"\U00020000", "\x95\x32\x82\x36"},       // CJK Extension B
      {u"\uAC00", "\x82\x37\xCF\x35"},           // Hangul 가
      {u"\u01F9", "\xA8\xBF"},                   // in GB18030's two-byte area, not in 936's
      {std::u16string{0xDC00, 0xD800}, "??"},    // unpaired surrogates
      {std::u16string{0xD83D, u'x'}, "?x"},      // a high surrogate without its low one
      {u"\u20AC\u4E2D", "\x80\xD6\xD0"},         // the euro sign stays the single byte 0x80
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToCp936(c.in), c.out) << testing::PrintToString(c.out);
  }
  EXPECT_EQ(Utf8ToCp936("\xEF\xBB\xBF{}"), "\x84\x31\x95\x33{}");
  // Invalid UTF-8 is no character: one "?" per maximal ill-formed subpart, as before.
  EXPECT_EQ(Utf8ToCp936("a\xFF"
                        "b\xC0\xAF\xE4\xB8"),
            "a?b???");
}

TEST(Cp936, FourByteFormsReadBackAndBrokenOnesStayShort) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x94\x39\xFC\x36", u"\U0001F600"},
      {"\x81\x30\x81\x30", u"\u0080"},             // the first four-byte form
      {"\x84\x31\xA4\x39", u"\uFFFF"},             // the last of the BMP
      {"\xE3\x32\x9A\x35", u"\U0010FFFF"},         // the last of all
      {"\xE3\x32\x9A\x36", u"?"},                  // beyond U+10FFFF: one "?" for the form
      {"\x85\x30\x81\x30", u"?"},                  // between the BMP and U+10000: unused
      {"\xFE\x39\xFE\x39", u"?"},
      {"\x94\x39\xFC", u"?9?"},                  // cut short: the old two-byte reading
      {"\x94\x39"
       "a",
       u"?9a"},
      {"\x80\x30\x81\x30", u"\u20AC0?0"},          // 0x80 is the euro sign and never leads one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp936ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
  }
}

// Any well-formed UTF-8 goes in and comes out unchanged.
TEST(Cp936, WellFormedUtf8RoundTrips) {
  const std::string names[] = {
      "\xF0\x9F\x98\x80",                                      // 😀
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // ZWJ family
      "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3",                      // a flag
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",                  // 한국어
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA",      // ひらがな
      "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",                      // عربي
      "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA",              // עברית
      "\xC3\x85ngstr\xC3\xB6m fa\xC3\xA7" "ade na\xC3\xAFve Stra\xC3\x9F" "e",
      "e\xCC\x81\xCC\xA3",                                     // combining marks
      "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0",
      "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2",                  // ไทย
      "\xF0\xA0\x80\x80",                                      // 𠀀
      "\xE4\xB8\xAD\xE6\x96\x87",                              // 中文
      "\xEF\xBB\xBF\xEF\xBF\xBD\xEF\xBF\xBF\xC2\x80",          // BOM, U+FFFD, U+FFFF, U+0080
      "\xEE\x9E\x8D\xEE\xA0\x96\xE2\x80\x94\xE2\x80\x95",      // private use, dashes
  };
  for (const std::string& name : names) {
    EXPECT_EQ(Cp936ToUtf8(Utf8ToCp936(name)), name) << testing::PrintToString(name);
    EXPECT_EQ(Utf16ToUtf8(Cp936ToUtf16(Utf16ToCp936(Utf8ToUtf16(name)))), name);
  }
}

}  // namespace
}  // namespace qitong::platform

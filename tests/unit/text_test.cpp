// Tests of the marker search helpers, FileExtension, UrlEncode and the code-936 conversions.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace qitong::core {
namespace {

using namespace literals;

// A two-byte character whose trail byte is "A" (0x41), and one whose trail byte is "\\" (0x5C).
const std::string kTrailA = "\x81\x41";
const std::string kTrailBackslash = "\x81\x5C";

TEST(FindText, PositionsAreOneBasedAndStartAtCharacterBoundaries) {
  struct Case {
    std::string text, marker;
    int start;
    bool ci;
    int expected;
  } cases[] = {
      {"abcabc", "bc", 1, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 0, false, 2},  // below 1 means 1
      {"abcabc", "bc", -9, false, 2},
      {"abcabc", "bc", 6, false, 0},
      {"abcabc", "bc", 7, false, 0},  // past the end
      {"abc", "abcd", 1, false, 0},
      {"ABC", "b", 1, false, 0},
      {"ABC", "b", 1, true, 2},
      {"abc", "", 1, false, 1},  // an empty marker is found at 1 ...
      {"abc", "", 3, false, 1},  // ... whatever the start ...
      {"abc", "", 4, false, 0},  // ... unless the searched part is empty
      {"", "", 1, false, 0},
      {"", "a", 1, false, 0},
      {kTrailA + "xA", "A", 1, false, 4},  // not at the trail byte
      {kTrailA, "a", 1, true, 0},          // not even ignoring case
      {kTrailA + "A", "A", 2, false, 3},   // a start inside a character
      {kTrailBackslash + "u", "\\u", 1, false, 0},
      {"\xD6\xD0\xCE\xC4", "\xCE\xC4", 1, false, 3},  // 文 after 中
      {"\xD6\xD0\xCE\xC4", "\xD0\xCE", 1, false, 0},  // bytes across a boundary
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.marker, c.start, c.ci), c.expected)
        << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.marker) << " @"
        << c.start;
  }
}

// A four-byte form is one character: no match starts at its third byte, though those bytes
// with the next character's first two are themselves a four-byte form (U+100C8 then U+0080
// hold the bytes of U+1F618), and its digits are no ASCII digits.
TEST(FindText, FourByteFormsAreWholeCharacters) {
  const std::string x = Utf8ToGbk("\U000100C8"), y = Utf8ToGbk("\u0080"), z = Utf8ToGbk("😘");
  ASSERT_EQ(x.substr(2) + y.substr(0, 2), z);
  const std::string text = x + y;
  struct Case {
    std::string text, marker;
    int start;
    bool ci;
    int expected;
  } cases[] = {
      {text, z, 1, false, 0},
      {text, z, 3, false, 0},
      {text, z, 1, true, 0},
      {text, y, 1, false, 5},
      {text + z, z, 1, false, 9},
      {x, "0", 1, false, 0},  // its second and fourth bytes are "0"
      {x + "0", "0", 1, false, 5},
      {"a" + x + "b", "b", 1, false, 6},
      {x + "\\u", "\\u", 1, false, 5},
      {Utf8ToGbk("照片😀한국어"), Utf8ToGbk("한국"), 1, false, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.marker, c.start, c.ci), c.expected)
        << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.marker);
  }
  EXPECT_EQ(ReplaceText(text, z, "!"), text);
  EXPECT_EQ(ReplaceText(x + "0" + x, "0", "!"), x + "!" + x);
  EXPECT_EQ(TextAfterLast(text + "|", z), "");
  EXPECT_EQ(TextBetween(text + "]", z, "]"), "");
  EXPECT_EQ(TextBefore(text, z), "");
  EXPECT_EQ(FileExtension(Utf8ToGbk("a.😀")), Utf8ToGbk(".😀"));
}

TEST(ReplaceText, ReplacesWholeCharactersOnly) {
  EXPECT_EQ(ReplaceText("a'b''c", "'", "\xA1\xAF"),
            "a\xA1\xAF"
            "b\xA1\xAF\xA1\xAF"
            "c");
  EXPECT_EQ(ReplaceText(kTrailBackslash + "u\\u", "\\u", "%u"), kTrailBackslash + "u%u");
  EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
}

TEST(TextBetween, CutsBetweenMarkers) {
  struct Case {
    std::string text, left, right;
    int start;
    bool ci;
    std::string expected;
  } cases[] = {
      {"a[b]c[d]", "[", "]", 1, false, "b"},
      {"a[b]c[d]", "[", "]", 4, false, "d"},
      {"a[b]c[d]", "{", "]", 1, false, ""},
      {"a]b[c", "[", "]", 1, false, ""},  // right marker only before the left one
      {"a[]b", "[", "]", 1, false, ""},
      {"abc", "", "c", 1, false, "ab"},  // an empty left marker is found at 1
      {"abc", "b", "", 1, false, ""},
      {"<A HREF=x>", "href=", ">", 1, true, "x"},
      {"<A HREF=x>", "href=", ">", 1, false, ""},
      {kTrailA + "xAyB", "A", "B", 1, false, "y"},
      {"name=\"value\" x", "name=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", 1, false, "value"},
      {"account.php?action=logout&u=1\">", "account.php?action=logout&", "\"", 1, false, "u=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ci), c.expected)
        << testing::PrintToString(c.text);
  }
  EXPECT_EQ(TextBetween("id=\"f\">u/bob<", "id=\"f\">u/", "<"), "bob");
  EXPECT_EQ(TextBetween("a#引号b#引号"_gbk, "a", "#引号"_gbk), "");  // only markers are rewritten
}

TEST(TextBefore, TakesTheTextUpToTheMarker) {
  EXPECT_EQ(TextBefore("key: value", ": "), "key");
  EXPECT_EQ(TextBefore("key value", ": "), "");
  EXPECT_EQ(TextBefore("a:b:c", ":", 3), "a:b");  // the start limits the marker, not the result
  EXPECT_EQ(TextBefore("A:B", "b", 1, true), "A:");
  EXPECT_EQ(TextBefore(":x", ":"), "");
  EXPECT_EQ(TextBefore(kTrailA + "A", "A"), kTrailA);
}

TEST(TextAfterLast, TakesTheTextAfterTheLastMarker) {
  struct Case {
    std::string text, marker;
    int end;
    bool ci;
    std::string expected;
  } cases[] = {
      {"a/b/c", "/", kWholeText, false, "c"},
      {"abc", "/", kWholeText, false, ""},
      {"a/b/", "/", kWholeText, false, ""},
      {"a/b/c", "/", 4, false, "b/c"},  // the slash at 4 must end at or before byte 3
      {"a/b/c", "/", 5, false, "c"},
      {"a/b/c", "/", 2, false, ""},
      {"a/b/c", "/", 99, false, "c"},
      {"aXbxc", "x", kWholeText, true, "c"},
      {"aXbxc", "X", kWholeText, false, "bxc"},
      {"a" + kTrailA + "b", "A", kWholeText, false, ""},
      {"a//b", "//", kWholeText, false, "b"},
      {"abc", "", kWholeText, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextAfterLast(c.text, c.marker, c.end, c.ci), c.expected)
        << testing::PrintToString(c.text) << " end " << c.end;
  }
}

TEST(FileExtension, FollowsTheWindowsPathRule) {
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"a.tar.gz", ".gz"},
      {"readme", ""},
      {"dir.d/file", ""},
      {"dir.d\\file", ""},
      {"C:\\x\\y.TXT", ".TXT"},
      {"a. b", ""},
      {"a.b c", ""},
      {"file.", "."},
      {".bashrc", ".bashrc"},
      {"/home/u/x.mp4", ".mp4"},
      {"a.b" + kTrailBackslash + "c", ".b" + kTrailBackslash + "c"},  // 0x5C trail: no separator
      {"中文.ke"_gbk, ".ke"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExtension(c.name), c.expected) << testing::PrintToString(c.name);
  }
}

TEST(UrlEncode, PercentEncodesAllButUnreservedBytes) {
  EXPECT_EQ(UrlEncode("a b_c", true, true), "a%20b%5Fc");
  EXPECT_EQ(UrlEncode("中"_gbk, true, true), "%E4%B8%AD");
  EXPECT_EQ(UrlEncode("中"_gbk, true, false), "%D6%D0");
  EXPECT_EQ(UrlEncode("~/+*-.Az09", true, true), "%7E%2F%2B%2A-.Az09");
  EXPECT_EQ(UrlEncode("a-", false, true), "%61%2D");
  EXPECT_EQ(UrlEncode("", true, true), "");
}

TEST(Utf8ToGbk, ConvertsAndMarksWhatItCannot) {
  struct Case {
    std::string in, expected;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"\xEF\xBB\xBF{\"zt\":1}", "\x84\x31\x95\x33{\"zt\":1}"},  // a byte-order mark is kept
      {"a\xFF"
       "b",
       "a?b"},
      {"a\xE4\xB8"
       "b",
       "a?b"},  // one "?" per invalid sequence
      {"\xC0\xAF", "??"},
      {"\xF0\x9F\x98\x80!", "\x94\x39\xFC\x36!"},  // outside the BMP: a four-byte form
      {"\xC3\x80", "\x81\x30\x86\x38"},            // À has no code-936 form: the same
      {"\xE2\x82\xAC", "\x80"},          // euro sign
      {std::string("ab\0cd", 5), "ab"},  // the text ends at the first zero byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.in), c.expected) << testing::PrintToString(c.in);
  }
}

TEST(GbkToUtf8, ConvertsWholeTexts) {
  EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"
                      "a"),
            "中文a");
  EXPECT_EQ(GbkToUtf8(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(GbkToUtf8("a\xFF"), "a?");
  // One byte can become three (0x80, the euro sign): the whole text still converts.
  std::string euros(1000, '\x80'), expected;
  for (int i = 0; i < 1000; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(GbkToUtf8(euros), expected);
}

}  // namespace
}  // namespace qitong::core

// Tests of the configuration file wrappers and of ScrambleText / UnscrambleText.
#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

#include "core/run_dir.h"
#include "core/text.h"
#include "scratch_dir.h"

namespace qitong::core {
namespace {

using namespace literals;

std::string Tag() { return ScrambleText(""); }

TEST(ScrambleText, FormatIsHexBodyThenTag) {
  const std::string tag = Tag();
  ASSERT_EQ(tag.size(), 9u);
  std::string upper = Md5Hex(kScrambleKeyText).substr(2, 9);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(tag, upper);

  for (const std::string& plain :
       {std::string("a"), std::string("password 123"), "中文"_gbk, std::string("\xFF\x80")}) {
    const std::string scrambled = ScrambleText(plain);
    EXPECT_EQ(scrambled.size(), plain.size() * 2 + 9);
    for (char c : scrambled) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << scrambled;
    EXPECT_EQ(scrambled.substr(scrambled.size() - 9), tag);
    EXPECT_EQ(UnscrambleText(scrambled), plain);
  }
  // A byte is XORed with the mask and written as two digits.
  const unsigned char masked = static_cast<unsigned char>('a') ^ kScrambleMask;
  const char hex[] = "0123456789ABCDEF";
  const std::string expectedBody{hex[masked >> 4], hex[masked & 15]};
  EXPECT_EQ(ScrambleText("a"), expectedBody + tag);
  // A Chinese character is four digits.
  EXPECT_EQ(ScrambleText("中"_gbk).size(), 4u + 9u);
}

TEST(UnscrambleText, EdgeCases) {
  const std::string tag = Tag();
  const std::string body = ScrambleText("secret").substr(0, 12);
  std::string lowerBody = body;
  for (char& c : lowerBody) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lowerTag = tag;
  for (char& c : lowerTag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string editedTag = body + tag;
  editedTag.back() = editedTag.back() == '0' ? '1' : '0';

  struct Case {
    std::string stored, expected;
  } cases[] = {
      {tag, ""},  // the tag alone
      {"", ""},
      {"ABCDEF12", ""},  // shorter than 9
      {tag.substr(1), ""},
      {body + tag, "secret"},
      {lowerBody + tag, "secret"},  // lower-case digits in the body are fine
      {body + lowerTag, ""},        // the tag compares exactly
      {editedTag, ""},
      {"secret", ""},  // plain text, no tag
  };
  for (const Case& c : cases) EXPECT_EQ(UnscrambleText(c.stored), c.expected) << c.stored;

  // Odd length and foreign characters are not rejected: the digit rule gives some bytes.
  EXPECT_FALSE(UnscrambleText(body + "3" + tag).empty());
  EXPECT_EQ(UnscrambleText(body + "3" + tag).substr(0, 6), "secret");
  (void)UnscrambleText("zz!!" + tag);
  // The result ends at its first zero byte: the mask itself as a pair unscrambles to zero.
  const char hex[] = "0123456789ABCDEF";
  const std::string zeroPair{hex[kScrambleMask >> 4], hex[kScrambleMask & 15]};
  EXPECT_EQ(UnscrambleText(body + zeroPair + body + tag), "secret");
  // Another key text gives another tag.
  EXPECT_EQ(UnscrambleText(ScrambleText("x", "K"), "Q" == kScrambleKeyText ? "R" : "Q"), "");
}

TEST(ConfigFile, LivesInRunDirAndKeepsProfileSemantics) {
  testutil::ScratchDir dir;
  const std::string savedRunDir = RunDir();
  SetRunDir(dir.Path() + "/");
  EXPECT_EQ(ConfigFile(), dir.Path() + "/config");

  const std::string section = "配置"_gbk;
  EXPECT_EQ(ReadConfigValue(section, "ck", "none"), "none");
  ASSERT_TRUE(WriteConfigValue(section, "ck", ScrambleText("cookie=1")));
  ASSERT_TRUE(WriteConfigValue(section, "账号"_gbk, "user"));
  EXPECT_EQ(UnscrambleText(ReadConfigValue(section, "ck")), "cookie=1");

  // A failed session check keeps the key with an empty value; an unticked box deletes it.
  ASSERT_TRUE(WriteConfigValue(section, "ck", ""));
  EXPECT_EQ(ReadConfigValue(section, "ck", "none"), "");
  ASSERT_TRUE(DeleteConfigValue(section, "ck"));
  EXPECT_EQ(ReadConfigValue(section, "ck", "none"), "none");
  EXPECT_EQ(ReadConfigValue(section, "账号"_gbk), "user");

  struct stat info {};
  ASSERT_EQ(::stat(ConfigFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  SetRunDir(savedRunDir);
}

}  // namespace
}  // namespace qitong::core

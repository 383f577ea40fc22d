// Tests of Md5Hex (RFC 1321 vectors) and Base64Encode / Base64Decode (RFC 4648 and lenient input).
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace qitong::core {
namespace {

// The 62-byte input leaves no room in its 64-byte block for the padding and length, and the
// 80-byte one spans two blocks of data, so more than the single-block path is checked.
TEST(Md5Hex, MatchesRfc1321Vectors) {
  struct Case {
    std::string in, expected;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.in), c.expected) << c.in;
  // The explicit length keeps the zero byte in the input; the 16-byte digest is 32 digits whatever
  // the bytes are.
  EXPECT_EQ(Md5Hex(std::string("\0\xFF", 2)).size(), 32u);
}

TEST(Base64, MatchesRfc4648Vectors) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE\x7F", 4), "AP/+fw=="},
  };
  // Each pair is checked in both directions. The last one yields both "/" and "+", the two symbols
  // of the alphabet that are neither letters nor digits.
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
  }
  std::string all;
  // 256 bytes are 85 groups of three and one byte over, so the round trip covers each byte value
  // and a padded end.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

// Characters are taken in groups of four, and a group that stops early still gives three bytes. In
// "Zm9v\nYmFy" the group "\nYmF" gives three zeros, and the "y" left over has value 50, whose six
// bits followed by zeros make C8 00 00.
TEST(Base64Decode, IsLenientAsDefined) {
  struct Case {
    std::string in;
    // When set, zero bytes at the end of the result are dropped, even those that were really
    // encoded: "AAAA" decodes to three zeros and so to empty text.
    bool strip;
    std::string expected;
  } cases[] = {
      {"Zm9v\r\nYmFy", false, "foobar"},   // CR LF between groups
      {" Zm 9v Ym Fy ", false, "foobar"},  // spaces anywhere
      {"Zm9vYg==\r\n", false, "foob"},
      {"Zg", false, std::string("f\0\0", 3)},  // truncated: missing places read as 0
      {"Zg", true, "f"},
      {"Zm8", false, std::string("fo\0", 3)},
      {"Zg=", false, "f"},  // stops at its third character
      {"Zm8=", false, "fo"},
      {"Z", false, std::string("d\0\0", 3)},
      {"====", false, std::string(3, '\0')},
      {"====", true, ""},
      {"Zg==Zg==", false, std::string("f\0\0f", 4)},               // inner padding is not special
      {"Zm9v\nYmFy", false, std::string("foo\0\0\0\xC8\0\0", 9)},  // a lone LF stops a group
      {"!!!!", false, std::string(3, '\0')},
      {"AAAA", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Decode(c.in, c.strip), c.expected) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace qitong::core

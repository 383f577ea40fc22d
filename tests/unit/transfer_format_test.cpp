// Size, percent and speed texts of the transfer lists.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/text.h"
#include "transfer/folder_tree.h"
#include "transfer/format_size.h"

namespace qitong::transfer {
namespace {

// The unit is chosen from the byte count before rounding, so 1073741823, one byte short of a GB,
// reads "1024 MB" and not "1 GB". The TB row runs slightly past 2^50 (1125899906842624); from
// 1125899906843000 on, the text is "0B", without the space the other rows have.
TEST(FormatSize, FollowsTheUnitTable) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 B"},
      {-5, "-5 B"},
      {1000, "1000 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024 KB"},  // 1023.999 rounds up within the KB row
      {1048576, "1 MB"},
      {1572864, "1.5 MB"},
      {104857600, "100 MB"},
      {104857601, "100 MB"},
      {1073741823, "1024 MB"},
      {1073741824, "1 GB"},
      {2147483647, "2 GB"},
      {2147483648LL, "2 GB"},  // 2^31: beyond 32-bit counts
      {5905580032LL, "5.5 GB"},
      {4294967296LL + 1, "4 GB"},
      {1099511627776LL, "1 TB"},
      {1125899906842999LL, "1024 TB"},
      {1125899906843000LL, "0B"},
      {INT64_MAX, "0B"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatSize, NumberFormHasNoTrailingZerosAndRoundsToTwoDecimals) {
  EXPECT_EQ(TwoDecimalsText(1.0), "1");
  EXPECT_EQ(TwoDecimalsText(1.5), "1.5");
  // Just above the midpoint between 1.00 and 1.01, so it must round up.
  EXPECT_EQ(TwoDecimalsText(1.005001), "1.01");
  EXPECT_EQ(TwoDecimalsText(99.994), "99.99");
  EXPECT_EQ(TwoDecimalsText(99.996), "100");
  // A negative value that rounds to zero must also lose its sign, or the text would be "-0".
  EXPECT_EQ(TwoDecimalsText(-0.001), "0");
  EXPECT_EQ(FormatSize(1234567), "1.18 MB");
}

TEST(PercentText, IsTwoDecimalsOfTheShareAndSafeForUnknownTotals) {
  EXPECT_EQ(PercentText(0, 100), "0%");
  EXPECT_EQ(PercentText(1, 3), "33.33%");
  EXPECT_EQ(PercentText(2, 3), "66.67%");
  EXPECT_EQ(PercentText(100, 100), "100%");
  // A total of zero gives "0%" instead of a division by zero.
  EXPECT_EQ(PercentText(5, 0), "0%");
  // 64-bit sizes: 3 GiB of 6 GiB.
  EXPECT_EQ(PercentText(3221225472LL, 6442450944LL), "50%");
}

// The arguments are bytes and milliseconds: 1 byte in 3 ms is 1 * 1000 / 3 = 333.33 bytes per
// second. The last case exceeds 32 bits, so the result has to stay 64-bit.
TEST(AverageSpeed, IsBytesPerSecondTruncatedAfterRounding) {
  EXPECT_EQ(AverageSpeed(10240, 1000), 10240);
  EXPECT_EQ(AverageSpeed(1, 3), 333);        // 333.33
  EXPECT_EQ(AverageSpeed(2, 3), 666);        // 666.67 truncated
  EXPECT_EQ(AverageSpeed(1000, 0), 100000);  // 0 ms counts as 10 ms
  EXPECT_EQ(AverageSpeed(5368709120LL, 1000), 5368709120LL);
}

// A begun second counts in full: 6001 bytes at 100 per second take 60.01 s and show 1:01. Hours
// appear from 3600 s on, and 360000 s, which is 100 hours, switches to words. Negative bytes left
// count as zero; a speed of zero or less gives an empty text.
TEST(RemainingTimeText, RoundsUpToSecondsAndGrowsToHours) {
  struct Case {
    std::int64_t left;
    std::int64_t speed;
    const char* text;  // UTF-8
  };
  const Case cases[] = {
      {0, 100, "剩余 0:00"},
      {1, 100, "剩余 0:01"},
      {6000, 100, "剩余 1:00"},
      {6001, 100, "剩余 1:01"},
      {360000, 100, "剩余 1:00:00"},
      {35999900, 100, "剩余 99:59:59"},
      {36000000, 100, "剩余 超过99小时"},
      {-5, 100, "剩余 0:00"},
      {100, 0, ""},
      {100, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemainingTimeText(c.left, c.speed), core::Utf8ToGbk(c.text)) << c.text;
  }
}

// A local file counts as complete when its size is the one the listing's text names, to the
// precision of that text; a text naming no size says nothing against it.
TEST(SizeFitsListedTest, SizesFitTheListedTextToItsPrecision) {
  struct Case {
    std::int64_t bytes;
    const char* listed;
    bool fits;
  };
  // 12700 / 1024 is 12.40, too far from 12.5 for a text with one decimal, while 12750 gives 12.45
  // and still fits. "K" and "KB" both mean 1024 bytes.
  const Case cases[] = {
      {823, "823 B", true},        {822, "823 B", false},    {12800, "12.5 K", true},
      {12750, "12.5 K", true},  // 12.45 K
      {12700, "12.5 K", false},    {1258291, "1.2 M", true}, {1363148, "1.2 M", false},
      {1073741824, "1.0 G", true}, {1536, "1.5 KB", true},   {2048, "2 K", true},
      {3000, "2 K", false},        {0, "0 B", true},         {5, "", true},
      {5, "未知", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeFitsListed(c.bytes, core::Utf8ToGbk(c.listed)), c.fits)
        << c.bytes << " " << c.listed;
  }
}

TEST(SafeFolderNameTest, FolderNamesAreSafeLocalNames) {
  using core::literals::operator""_gbk;
  EXPECT_EQ(SafeFolderName("项目 资料"_gbk), "项目 资料"_gbk);
  // "." and ".." would refer to existing directories, so the fallback name replaces them.
  EXPECT_EQ(SafeFolderName(".."), "未知文件"_gbk);
  EXPECT_EQ(SafeFolderName("."), "未知文件"_gbk);
  // Only the part after the last separator stays, and the control byte is dropped. The literal is
  // split because "\x01d" would be read as one hex escape.
  EXPECT_EQ(SafeFolderName("a/b\\c\x01"
                           "d"),
            "cd");
}

}  // namespace
}  // namespace qitong::transfer

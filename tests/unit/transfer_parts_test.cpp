// The plan of a download in parts and the record that lets it resume part by part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/partial_file.h"
#include "transfer/parts_download.h"

namespace qitong::transfer {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

TEST(PartsPlan, SplitsTheRestIntoEqualPartsOfAtLeastTheSmallestSize) {
  struct Case {
    std::int64_t from, total;
    int connections;
    std::vector<FilePart> parts;
  } cases[] = {
      {0, 8 * kMiB, 4, {{0, 2 * kMiB, 0}, {2 * kMiB, 4 * kMiB, 0}, {4 * kMiB, 6 * kMiB, 0},
                        {6 * kMiB, 8 * kMiB, 0}}},
      // Not enough for four parts of 1 MiB and more: three, the last one takes the remainder.
      {0, 3 * kMiB + 5, 4, {{0, kMiB + 1, 0}, {kMiB + 1, 2 * kMiB + 2, 0},
                            {2 * kMiB + 2, 3 * kMiB + 5, 0}}},
      // Below twice the smallest part: one connection.
      {0, 2 * kMiB - 1, 4, {{0, 2 * kMiB - 1, 0}}},
      {5 * kMiB, 7 * kMiB, 8, {{5 * kMiB, 6 * kMiB, 0}, {6 * kMiB, 7 * kMiB, 0}}},
      {0, 100 * kMiB, 1, {{0, 100 * kMiB, 0}}},
      {7, 7, 4, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanParts(c.from, c.total, c.connections, kMiB), c.parts)
        << c.from << ".." << c.total << " over " << c.connections;
  }
}

TEST(PartsPlan, APartAsksForItsOwnBytesOnlyWithTheValidator) {
  EXPECT_EQ(PartHeaderText(100, 199, "\"v1\""),
            DownloadHeaderText(0, false) + "\r\nRange:bytes=100-199\r\nIf-Range: \"v1\"");
  EXPECT_EQ(PartHeaderText(0, 9, ""), DownloadHeaderText(0, false) + "\r\nRange:bytes=0-9");
}

TEST(PartialRecordText, PartsRoundTripUnderTheirOwnHeader) {
  PartialRecord record;
  record.Source = "https://example.invalid/iabc";
  record.Total = 3000;
  record.ETag = "\"e\"";
  record.Parts = {{0, 1000, 1000}, {1000, 2000, 17}, {2000, 3000, 0}};
  const std::string text = EncodePartialRecord(record);
  // A program that knows only records of files written from their start must not read this one.
  EXPECT_EQ(text.rfind("qitong-partial 2\n", 0), 0u) << text;
  PartialRecord read;
  ASSERT_TRUE(DecodePartialRecord(text, read));
  EXPECT_EQ(read.Parts, record.Parts);
  EXPECT_EQ(read.Total, 3000);
  EXPECT_EQ(read.ETag, "\"e\"");

  record.Parts.clear();
  EXPECT_EQ(EncodePartialRecord(record).rfind("qitong-partial 1\n", 0), 0u);
}

TEST(PartialRecordText, PartsThatDoNotCoverTheFileInOrderAreNoRecord) {
  const std::string head = "qitong-partial 2\nsource s\ntotal 300\netag \nlast-modified \n";
  const char* refused[] = {
      "part 0 100 0\npart 150 300 0\n",   // a gap
      "part 0 200 0\npart 100 300 0\n",   // an overlap
      "part 0 100 101\npart 100 300 0\n", // more done than the part holds
      "part 0 100 -1\npart 100 300 0\n",
      "part 0 100 0\npart 100 299 0\n",   // short of the total
      "part 0 100 0 9\npart 100 300 0\n", // a stray number
      "part 0 x 0\npart 100 300 0\n",
      "",                                  // parts announced, none given
  };
  for (const char* parts : refused) {
    PartialRecord read;
    EXPECT_FALSE(DecodePartialRecord(head + parts, read)) << parts;
  }
  PartialRecord read;
  EXPECT_TRUE(DecodePartialRecord(head + "part 0 100 100\npart 100 300 5\n", read));
  // A record of the first form never has parts, whatever lines it carries.
  ASSERT_TRUE(DecodePartialRecord("qitong-partial 1\nsource s\ntotal 300\npart 0 300 9\n", read));
  EXPECT_TRUE(read.Parts.empty());
}

}  // namespace
}  // namespace qitong::transfer

// The plan of a download in parts and the record that lets it resume part by part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/partial_file.h"
#include "transfer/parts_download.h"
#include "transfer/transfer_item.h"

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

// A part split between two connections is planned after the parts that follow it; a record of
// a stop at that moment may list it last, and still describes the file.
TEST(PartialRecordText, PartLinesOutOfOrderDecodeInFileOrder) {
  PartialRecord read;
  ASSERT_TRUE(DecodePartialRecord("qitong-partial 2\nsource s\ntotal 300\netag \"e\"\n"
                                  "last-modified \npart 0 100 100\npart 200 300 7\n"
                                  "part 100 200 50\n",
                                  read));
  EXPECT_EQ(read.Parts, (std::vector<FilePart>{{0, 100, 100}, {100, 200, 50}, {200, 300, 7}}));
}

// Only a record this program sealed for that very name opens, and it names the file it
// describes; a share's copy, an older program's record, another name's or an edited one do not.
TEST(PartialRecordSeal, OpensOnlyWhatThisProgramSealedForTheName) {
  PartialRecord record;
  record.Source = "https://example.invalid/iabc";
  record.Total = 3000;
  record.ETag = "\"e\"";
  const std::string sealed = SealPartialRecord(record, "big.bin", 4242);
  PartialRecord read;
  std::uint64_t inode = 0;
  ASSERT_TRUE(OpenPartialRecord(sealed, "big.bin", read, inode));
  EXPECT_EQ(inode, 4242u);
  EXPECT_EQ(read.Source, record.Source);
  EXPECT_EQ(read.ETag, record.ETag);
  // A program that knows only the unsealed form still reads it.
  EXPECT_TRUE(DecodePartialRecord(sealed, read));

  std::string edited = sealed;
  edited.replace(edited.find("iabc"), 4, "ixyz");
  std::string otherFile = sealed;
  otherFile.replace(otherFile.find("file 4242"), 9, "file 4243");
  const struct {
    const char* what;
    std::string text;
    std::string name;
  } refused[] = {
      {"unsealed", EncodePartialRecord(record), "big.bin"},
      {"sealed for another name", sealed, "big (1).bin"},
      {"another source written in", edited, "big.bin"},
      {"another file written in", otherFile, "big.bin"},
      {"a line after the seal", sealed + "etag \"f\"\n", "big.bin"},
      {"the seal cut", sealed.substr(0, sealed.size() - 3) + "\n", "big.bin"},
      {"the seal's line only", sealed.substr(sealed.rfind("seal ")), "big.bin"},
      {"empty", "", "big.bin"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(OpenPartialRecord(c.text, c.name, read, inode)) << c.what;
  }
}

bool IsValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The partial file and record of a final name of the whole name limit, made of multi-byte
// characters, fit the limit, are valid UTF-8, and stay apart from those of its numbered names.
TEST(PartialNames, OverlongMultiByteNamesFitTheLimitAsUtf8AndStayApart) {
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "\xE6\xA0\x96";  // 栖, three bytes each
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\xF0\x9F\x98\x80";  // four bytes each
  const std::string names[] = {cjk + ".bin", emoji, "a" + cjk + ".tar.gz", cjk + "\xE6\xA0\x96"};
  for (const std::string& wanted : names) {
    const std::string finalName = LocalFileNameUtf8(wanted);
    ASSERT_LE(finalName.size(), kMaxFileNameBytes);
    std::vector<std::string> seen;
    for (const std::string& name :
         {finalName, NumberedFileName(finalName, 1), NumberedFileName(finalName, 2)}) {
      for (const std::string& beside : {PartialNameOf(name), RecordNameOf(name)}) {
        EXPECT_LE(beside.size(), kMaxFileNameBytes) << beside;
        EXPECT_TRUE(IsValidUtf8(beside)) << beside;
        for (const std::string& other : seen) EXPECT_NE(beside, other);
        seen.push_back(beside);
      }
      EXPECT_EQ(PartialNameOf(name).substr(PartialNameOf(name).size() - 7), ".qtpart");
      EXPECT_EQ(RecordNameOf(name).substr(RecordNameOf(name).size() - 11), ".qtpart.rec");
    }
  }
}

}  // namespace
}  // namespace qitong::transfer

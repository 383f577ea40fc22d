// Regression tests for faults the fuzz targets found (fuzz/, docs/fuzzing.md); each input is
// also in the seed corpus of its target.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/json_object.h"
#include "platform/profile_file.h"
#include "scratch_dir.h"

namespace qitong {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A file whose last line ends in a lone CR (cut between CR and LF): a line added after it must
// not leave that CR inside the last value.
TEST(FuzzRegressions, ProfileLineAddedAfterALastLineEndingInCarriageReturn) {
  testutil::ScratchDir dir;
  const std::string file = dir / "config";
  struct Case {
    const char* content;
    const char* section;  // where the new key goes: a new section, or the last line's section
    const char* k;        // what key "k" of section "x" reads afterwards, as before the write
    const char* expected;
  } cases[] = {
      {"[ x ]\r\n  k  =  v \r", "s", "v", "[ x ]\r\n  k  =  v \r\n[s]\r\nn=1\r\n"},
      {"[x]\nk=v\r", "s", "v", "[x]\nk=v\r\n[s]\nn=1\n"},
      {"[x]\r\nk=v\r", "x", "v", "[x]\r\nk=v\r\nn=1\r\n"},
      {"[x]\r", "x", "", "[x]\r\nn=1\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.content;
    ASSERT_TRUE(platform::WriteProfileString(file, c.section, "n", "1")) << c.content;
    EXPECT_EQ(platform::ReadProfileString(file, "x", "k"), c.k) << c.content;
    EXPECT_EQ(platform::ReadProfileString(file, c.section, "n"), "1") << c.content;
    EXPECT_EQ(Slurp(file), c.expected) << c.content;
  }
}

// Two member names that differ only in characters without a code-936 form ("\udc00neg" and
// "\udc08neg" both write as "?neg"): the written document names the member once, with the later
// value in the place of the first, as reading it back makes it, so it reads back to itself.
TEST(FuzzRegressions, MemberNamesThatWriteAlikeAreWrittenOnce) {
  core::JsonObject simple;
  ASSERT_TRUE(simple.Parse(R"({"\udc00a":1,"b":2,"\udc08a":3})"));
  EXPECT_EQ(simple.ToJson(), R"({"?a":3,"b":2})");

  const std::string found =
      "{\"big\":68,\"h\xbdlf\":8.5,\"\\udc00neg\":-0.0,\":tipy\":2e5,\"hug\":68,\"h\xbdlf\":8.5,"
      "\"\\udc08neg\":-0.0,\":tipy\":2e5,\"huge\":2E200}";
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(found));
  const std::string written = doc.ToJson();
  EXPECT_EQ(written.find("?neg"), written.rfind("?neg")) << written;
  core::JsonObject again;
  ASSERT_TRUE(again.Parse(written));
  EXPECT_EQ(again.ToJson(), written);
}

}  // namespace
}  // namespace qitong

// Unit tests of the naming rules of share/: the ".ke" rule, plain-address names, timestamps and
// the Content-Disposition name; and which addresses the resolver hands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "core/text.h"
#include "share/direct_link.h"
#include "share/html_text.h"
#include "share/ke_extension.h"
#include "share/plain_address.h"

namespace qitong::share {
namespace {

using core::GbkToUtf8;
using core::Utf8ToGbk;

TEST(ShareKeExtension, TrimsOnlyWhenOnAndTheRestHasAnExtension) {
  struct Case {
    const char* name;  // UTF-8
    const char* on;    // expected with the switch on
  };
  const Case cases[] = {
      {"a.zip.ke", "a.zip"},
      {"a.*.ke", "a"},
      {"readme.ke", "readme.ke"},  // the rest has no extension
      {"A.ZIP.KE", "A.ZIP.KE"},    // the suffix compares with its letter case
      {".ke", ".ke"},
      {"a.zip.ke.ke", "a.zip.ke"},             // one ".ke" at a time
      {"dir.d/readme.ke", "dir.d/readme.ke"},  // the extension is that of the last component
      {"a. b.ke", "a. b.ke"},                  // a space after the dot is no extension
      {"报告.rar.ke", "报告.rar"},
      {"a.zip", "a.zip"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string name = Utf8ToGbk(c.name);
    EXPECT_EQ(GbkToUtf8(TrimKeExtension(name, true)), c.on) << c.name;
    EXPECT_EQ(TrimKeExtension(name, false), name) << c.name;
  }
}

TEST(ShareLastUrlSegment, TakesTheLastPieceAndSkipsOneTrailingSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.org/dl/a.zip?x=1", "a.zip?x=1"},
      {"http://example.org/dl/", "dl"},
      {"http://example.org/dl", "dl"},
      {"http://example.org//", ""},  // an empty piece between two "/" stays a piece
      {"/", ""},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(LastUrlSegment(url), expected) << url;
}

TEST(SharePlainAddressName, TakesTheFirstNonEmptySourceThenTheLastPiece) {
  const std::string ts = "1546300800123";
  const std::string unknown = "未知文件" + ts;
  struct Case {
    const char* line;
    const char* headerName;  // UTF-8
    std::string expected;    // UTF-8
  };
  const Case cases[] = {
      {"http://example.org/dl/a.zip?x=1", "", "a.zip"},
      {"http://example.org/dl/", "", "dl"},
      {"http://example.org/dl/a.zip?x=1", "报告.pdf", "报告.pdf"},  // the header wins
      {"http://example.org/dl/a.zip", "../../x", "x"},              // never a path
      {"http://example.org/dl/a.zip", "dir/", unknown},
      {"http://example.org/dir/?q=1", "", unknown},  // nothing after the last "/" before "?"
      {"http://example.org//", "", unknown},
      {"/", "", unknown},
      {"just-text", "", "just-text"},
      {"a?b", "", "a?b"},  // no "/" before the "?": the whole line is its last piece
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(PlainAddressName(c.line, Utf8ToGbk(c.headerName), ts)), c.expected)
        << c.line;
  }
}

TEST(ShareTimestamp, CountsFromLocalEightOClockOnNewYear1970) {
  std::tm t{};
  t.tm_year = 2019 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_hour = 8;
  EXPECT_EQ(TimestampTextAt(t, 123), "1546300800123");

  std::tm early{};
  early.tm_year = 70;
  early.tm_mday = 1;
  early.tm_hour = 8;
  early.tm_sec = 1;
  EXPECT_EQ(TimestampTextAt(early, 5), "1005000000000");  // padded on the right to 13

  // The clock's own text: 13 digits in a plausible range, whatever the time zone.
  const std::string now = TimestampText();
  ASSERT_EQ(now.size(), 13u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
  const long long seconds = std::atoll(now.substr(0, 10).c_str());
  const long long utc = static_cast<long long>(std::time(nullptr)) - 8 * 3600;
  EXPECT_LT(std::llabs(seconds - utc), 15 * 3600 + 60);
}

TEST(ShareContentDisposition, ReadsTheQuotedFileName) {
  const std::string utf8Name = "季度报告.xlsx";
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"a.zip\"\r\n\r\n", "a.zip"},
      // A UTF-8 name arrives as code-936 text.
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"" + utf8Name + "\"\r\n\r\n",
       Utf8ToGbk(utf8Name)},
      // Bytes that are no UTF-8 are taken as code-936 text as they came.
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"" + Utf8ToGbk(utf8Name) +
           "\"\r\n\r\n",
       Utf8ToGbk(utf8Name)},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=a.zip\r\n\r\n", ""},
      {"", ""},
  };
  for (const auto& [block, expected] : cases) EXPECT_EQ(FileNameFromHeaderBlock(block), expected);
}

TEST(ShareHtmlText, DecodesCharacterReferencesOfATitle) {
  const std::pair<const char*, const char*> cases[] = {
      {"说明 &amp; 备注.txt", "说明 & 备注.txt"},
      {"&lt;a&gt; &quot;b&quot; &apos;c&#39;", "<a> \"b\" 'c'"},
      {"&#x4E2D;&#25991;.txt", "中文.txt"},
      {"&#x1F600;", "😀"},                                               // beyond the BMP
      {"a &amp b; &bogus; &#; &#0; &", "a &amp b; &bogus; &#; &#0; &"},  // left alone
      {"&#xD800;&#1114112;", "&#xD800;&#1114112;"},
      {"&amp;amp;", "&amp;"},  // decoded once
  };
  for (const auto& [html, text] : cases) {
    EXPECT_EQ(GbkToUtf8(DecodeHtmlText(Utf8ToGbk(html))), text) << html;
  }
}

// Only an http or https address with something after the scheme is a link; a bare scheme (a
// probe answering "Location: https://") is none.
TEST(ShareWebAddress, NeedsAWebSchemeAndSomethingAfterIt) {
  const std::pair<const char*, bool> cases[] = {
      {"https://", false},   {"https://x", true},        {"http://", false},
      {"http://x", true},    {"HTTPS://X/a", true},       {"HtTp://h", true},
      {"ftp://x", false},    {"file:///etc/passwd", false}, {"//x", false},
      {"", false},           {"https:/x", false},
  };
  for (const auto& [url, web] : cases) EXPECT_EQ(IsWebAddress(url), web) << url;
}

}  // namespace
}  // namespace qitong::share

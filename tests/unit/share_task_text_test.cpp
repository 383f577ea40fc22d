// Unit tests of the line handling of the share-text parser and of the folder page's fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "share/shared_folder.h"
#include "share/task_text.h"

namespace qitong::share {
namespace {

using core::GbkToUtf8;
using core::Utf8ToGbk;

std::vector<std::string> LinesUtf8(const std::string& utf8Text) {
  std::vector<std::string> out;
  for (const std::string& line : SplitTaskLines(Utf8ToGbk(utf8Text))) {
    out.push_back(GbkToUtf8(line));
  }
  return out;
}

TEST(ShareTaskLines, JoinsPasswordLinesAndDropsEmptyLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(LinesUtf8("https://s.example/iabc密码:1234"), Lines{"https://s.example/iabc密码:1234"});
  // A password on the next line joins its link.
  EXPECT_EQ(LinesUtf8("https://s.example/iabc\r\n密码:1234\r\nhttp://x/y"),
            (Lines{"https://s.example/iabc密码:1234", "http://x/y"}));
  // So does a full-width colon that starts the next line.
  EXPECT_EQ(LinesUtf8("https://s.example/iabc 密码\r\n：1234"),
            Lines{"https://s.example/iabc 密码:1234"});
  // Lines ending in LF alone (this system's edit boxes and files) are lines too.
  EXPECT_EQ(LinesUtf8("a\nb\n密码:x\n\nc"), (Lines{"a", "b密码:x", "c"}));
  EXPECT_EQ(LinesUtf8("a\r\n\r\n\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_TRUE(LinesUtf8("").empty());
  EXPECT_TRUE(LinesUtf8("\r\n\r\n\n").empty());
  // "密码:" in another letter case of the colon is not joined.
  EXPECT_EQ(LinesUtf8("a\r\n密码：1"), (Lines{"a", "密码：1"}));
}

TEST(ShareTaskLines, ClassifiesByTheShareDomainInAnyLetterCase) {
  const std::string domain = "qitongyun.example";
  struct Case {
    const char* line;
    TaskLineKind kind;
  };
  const Case cases[] = {
      {"https://share.qitongyun.example/iAbC12", TaskLineKind::kFileShare},
      {"HTTPS://SHARE.QITONGYUN.EXAMPLE/IABC12", TaskLineKind::kFileShare},
      {"看这个 https://Share.QiTongYun.Example/iabc 密码:12", TaskLineKind::kFileShare},
      {"https://share.qitongyun.example/b0123", TaskLineKind::kFolderShare},
      {"https://share.qitongyun.EXAMPLE/B0123", TaskLineKind::kFolderShare},
      // The file rule is tried first.
      {"https://share.qitongyun.example/b1 https://share.qitongyun.example/i2",
       TaskLineKind::kFileShare},
      {"https://share.qitongyun.example/x", TaskLineKind::kPlainAddress},
      {"https://qitongyun.example.org/download", TaskLineKind::kPlainAddress},
      {"http://example.org/dl/a.zip?x=1", TaskLineKind::kPlainAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTaskLine(Utf8ToGbk(c.line), domain), c.kind) << c.line;
  }
  // Without a share domain nothing is a share.
  EXPECT_EQ(ClassifyTaskLine("https://x/iabc", ""), TaskLineKind::kPlainAddress);
}

TEST(ShareTaskLines, SplitsLinkAndPasswordAtTheMarker) {
  struct Case {
    const char* line;
    const char* link;
    const char* password;
  };
  const Case cases[] = {
      {"https://s.example/iabc密码:1234", "https://s.example/iabc", "1234"},
      {"https://s.example/iabc 密码:12 密码:34", "https://s.example/iabc ", "34"},
      {"https://s.example/iabc", "https://s.example/iabc", ""},
      {"https://s.example/iabc密码:", "https://s.example/iabc", ""},
      {"https://s.example/iabc密码：1234", "https://s.example/iabc密码：1234", ""},
  };
  for (const Case& c : cases) {
    std::string link = "old", password = "old";
    SplitLinkAndPassword(Utf8ToGbk(c.line), link, password);
    EXPECT_EQ(GbkToUtf8(link), c.link) << c.line;
    EXPECT_EQ(GbkToUtf8(password), c.password) << c.line;
  }
}

TEST(ShareFolderForm, ReadsTheScriptFieldsAndTheVariables) {
  const std::string page =
      "<script>\n"
      "var pgs =2;\n"
      "var ib4 = 'tkey';\n"
      "var ib5 = 'kkey';\n"
      "$.ajax({ type : 'post', url : '/filemoreajax.php', data : { 'lx':2, 'fid':1234,"
      " 'uid':'5678', 'pg':pgs, 'rep':'0', 't':ib4, 'k':ib5, 'up':1, 'ls':1, 'pwd':pwd }});\n"
      "</script>";
  const SharedFolderForm form = ReadSharedFolderForm(page);
  EXPECT_EQ(form.lx, "2");
  EXPECT_EQ(form.fid, "1234");
  EXPECT_EQ(form.uid, "5678");
  EXPECT_EQ(form.pg, "2");
  EXPECT_EQ(form.rep, "0");
  EXPECT_EQ(form.t, "tkey");
  EXPECT_EQ(form.k, "kkey");
  EXPECT_EQ(form.up, "1");
  EXPECT_EQ(form.ls, "1");
  EXPECT_EQ(form.scriptPath, "/filemoreajax.php");
  EXPECT_EQ(SharedFolderFormBody(form, "ab"),
            "lx=2&fid=1234&uid=5678&pg=2&rep=0&t=tkey&k=kkey&up=1&ls=1&pwd=ab");
  // Values travel percent-encoded, so "&", "+" and Chinese text arrive as they were.
  EXPECT_EQ(SharedFolderFormBody(SharedFolderForm{}, Utf8ToGbk("a&b+密")),
            "lx=&fid=&uid=&pg=&rep=&t=&k=&up=&ls=&pwd=a%26b%2B%E5%AF%86");
}

TEST(ShareFolderForm, APageWithoutMarkersGivesEmptyFields) {
  // Without variable names, the " =" and " = '" markers must not pick up unrelated text.
  const SharedFolderForm form = ReadSharedFolderForm("<html>a = 'x'; b =1;</html>");
  EXPECT_EQ(form.pg, "");
  EXPECT_EQ(form.t, "");
  EXPECT_EQ(form.k, "");
  EXPECT_EQ(form.scriptPath, "");
}

}  // namespace
}  // namespace qitong::share

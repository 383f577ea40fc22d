// Unit tests of the line handling of the share-text parser and of the folder page's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "share/direct_link.h"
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

TEST(ShareTaskLines, ClassifiesLinksByTheShareDomainInAnyLetterCase) {
  const std::string domain = "qitongyun.example";
  struct Case {
    const char* link;
    TaskLinkKind kind;
  };
  const Case cases[] = {
      {"https://share.qitongyun.example/iAbC12", TaskLinkKind::kFileShare},
      {"HTTPS://SHARE.QITONGYUN.EXAMPLE/IABC12", TaskLinkKind::kFileShare},
      {"https://share.qitongyun.example/b0123", TaskLinkKind::kFolderShare},
      {"https://share.qitongyun.EXAMPLE/B0123", TaskLinkKind::kFolderShare},
      {"https://share.qitongyun.example/x", TaskLinkKind::kPlainAddress},
      {"https://qitongyun.example.org/download", TaskLinkKind::kPlainAddress},
      {"http://example.org/dl/a.zip?x=1", TaskLinkKind::kPlainAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTaskLink(Utf8ToGbk(c.link), domain), c.kind) << c.link;
  }
  // Without a share domain nothing is a share.
  EXPECT_EQ(ClassifyTaskLink("https://x/iabc", ""), TaskLinkKind::kPlainAddress);
}

// Share messages as people paste them: what links they hold and which password goes with each.
TEST(ShareTaskLines, FindsTheLinksAndPasswordsOfPastedMessages) {
  constexpr auto F = TaskLinkKind::kFileShare;
  constexpr auto D = TaskLinkKind::kFolderShare;
  constexpr auto P = TaskLinkKind::kPlainAddress;
  struct Expected {
    TaskLinkKind kind;
    const char* link;
    const char* password;
  };
  struct Case {
    const char* text;
    std::vector<Expected> links;
  };
  const std::string f = "https://share.qitongyun.example/iabc";
  const Case cases[] = {
      // The forms of the list's own rules: "密码:" right after the link, or on the next line,
      // or its colon on the next line.
      {"https://share.qitongyun.example/iabc密码:1234", {{F, f.c_str(), "1234"}}},
      {"https://share.qitongyun.example/iabc\r\n密码:1234", {{F, f.c_str(), "1234"}}},
      {"https://share.qitongyun.example/iabc 密码\r\n：1234", {{F, f.c_str(), "1234"}}},
      {"外链:https://share.qitongyun.example/iabc\r\n密码:ab12", {{F, f.c_str(), "ab12"}}},
      {"HTTPS://SHARE.QITONGYUN.EXAMPLE/IABC12",
       {{F, "HTTPS://SHARE.QITONGYUN.EXAMPLE/IABC12", ""}}},
      {"https://share.qitongyun.example/b0123 密码：fp",
       {{D, "https://share.qitongyun.example/b0123", "fp"}}},
      {"http://example.org/dl/a.zip?x=1", {{P, "http://example.org/dl/a.zip?x=1", ""}}},
      {"http://example.org/dl/", {{P, "http://example.org/dl/", ""}}},
      // A space before the marker, words before the link, a marker without password.
      {"https://share.qitongyun.example/iabc 密码:pw9", {{F, f.c_str(), "pw9"}}},
      {"大文件 https://share.qitongyun.example/iabc", {{F, f.c_str(), ""}}},
      {"https://share.qitongyun.example/iabc 密码:", {{F, f.c_str(), ""}}},
      // Chat lines hold no link.
      {"给你分享几个文件：", {}},
      {"给你分享几个文件：\r\n\r\n有空看看", {}},
      // The other markers and signs, on the same line or the next.
      {"链接：https://share.qitongyun.example/iabc 提取码：x7k2 复制这段内容后打开",
       {{F, f.c_str(), "x7k2"}}},
      {"https://share.qitongyun.example/iabc\r\n访问码=77aa", {{F, f.c_str(), "77aa"}}},
      {"https://share.qitongyun.example/iabc\n提取码: 77aa\n", {{F, f.c_str(), "77aa"}}},
      {"https://share.qitongyun.example/iabc PWD 9q9q", {{F, f.c_str(), "9q9q"}}},
      {"https://share.qitongyun.example/iabc pwd:9q9q", {{F, f.c_str(), "9q9q"}}},
      {"https://share.qitongyun.example/iabc?pwd=k3k3", {{F, f.c_str(), "k3k3"}}},
      {"（https://share.qitongyun.example/iabc，密码：1a2b）", {{F, f.c_str(), "1a2b"}}},
      {"(https://share.qitongyun.example/iabc).", {{F, f.c_str(), ""}}},
      // A password on a later line fills the link before it when that link has none.
      {"链接：https://share.qitongyun.example/iabc\r\n文件名：报告.pdf\r\n提取码：5555",
       {{F, f.c_str(), "5555"}}},
      {"https://share.qitongyun.example/iabc 密码:12\r\n提取码:99", {{F, f.c_str(), "12"}}},
      {"https://share.qitongyun.example/iabc 密码:12 密码:34", {{F, f.c_str(), "34"}}},
      // A password is ASCII: the app's words written right after it are not part of it, and a
      // repeated marker starts a new password, the later of the line winning.
      {"链接：https://share.qitongyun.example/iabc 提取码:x7k9复制这段内容后打开App",
       {{F, f.c_str(), "x7k9"}}},
      {"https://share.qitongyun.example/iabc密码:1密码:2", {{F, f.c_str(), "2"}}},
      {"https://share.qitongyun.example/iabc 提取码:k&9-_.x", {{F, f.c_str(), "k&9-_.x"}}},
      // A share link ends at the Chinese text right after it; a plain address keeps a closing
      // bracket it opened itself.
      {"https://share.qitongyun.example/iabc复制链接打开", {{F, f.c_str(), ""}}},
      {"http://example.org/wiki/A_(b)", {{P, "http://example.org/wiki/A_(b)", ""}}},
      {"见 http://example.org/wiki/A_(b)）", {{P, "http://example.org/wiki/A_(b)", ""}}},
      // Several links in a line, each with the password after it.
      {"文件1 https://share.qitongyun.example/i111 密码:aa 文件2 "
       "https://share.qitongyun.example/i222 密码:bb",
       {{F, "https://share.qitongyun.example/i111", "aa"},
        {F, "https://share.qitongyun.example/i222", "bb"}}},
      {"https://share.qitongyun.example/i111 https://share.qitongyun.example/b222\r\n密码:cc",
       {{F, "https://share.qitongyun.example/i111", ""},
        {D, "https://share.qitongyun.example/b222", "cc"}}},
      {"https://share.qitongyun.example/i111https://share.qitongyun.example/i222",
       {{F, "https://share.qitongyun.example/i111", ""},
        {F, "https://share.qitongyun.example/i222", ""}}},
      {"https://share.qitongyun.example/iabc\thttp://example.org/b.zip",
       {{F, f.c_str(), ""}, {P, "http://example.org/b.zip", ""}}},
      // Chat text before the link is no password; a password ends at white space.
      {"这个没有密码 直接下载 https://share.qitongyun.example/iabc", {{F, f.c_str(), ""}}},
      {"https://share.qitongyun.example/iabc密码:ab cd", {{F, f.c_str(), "ab"}}},
      // A share address written without scheme.
      {"share.qitongyun.example/iabc 密码:12", {{F, f.c_str(), "12"}}},
      {"链接:share.qitongyun.example/iabc", {{F, f.c_str(), ""}}},
      {"notshare.qitongyun.example.org/iabc", {}},
      // Plain addresses keep their query (a "pwd" in it too) and Chinese path, never a password.
      {"http://example.org/get?id=1&pwd=abc", {{P, "http://example.org/get?id=1&pwd=abc", ""}}},
      {"下载地址：http://example.org/文件.zip，谢谢", {{P, "http://example.org/文件.zip", ""}}},
      {"http://example.org/a.zip 密码:1", {{P, "http://example.org/a.zip", ""}}},
      // What is no http(s) address is no link.
      {"ftp://example.org/a.zip", {}},
      {"www.example.org/a.zip", {}},
      {"http://", {}},
      {"https://share.qitongyun.example/x", {{P, "https://share.qitongyun.example/x", ""}}},
  };
  for (const Case& c : cases) {
    std::vector<TaskLink> expected;
    for (const Expected& e : c.links) expected.push_back({e.kind, Utf8ToGbk(e.link), e.password});
    const std::vector<TaskLink> got = FindTaskLinks(Utf8ToGbk(c.text), "qitongyun.example");
    EXPECT_EQ(got.size(), expected.size()) << c.text;
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
      EXPECT_EQ(GbkToUtf8(got[i].Link), GbkToUtf8(expected[i].Link)) << c.text;
      EXPECT_EQ(GbkToUtf8(got[i].Password), GbkToUtf8(expected[i].Password)) << c.text;
      EXPECT_EQ(got[i].Kind, expected[i].Kind) << c.text;
    }
  }
}

TEST(ShareTaskLines, SaysWhyALinkFailed) {
  struct Case {
    std::string errorText;
    bool noAnswer;
    const char* shown;
  };
  const Case cases[] = {
      {"", true, "分享页面无应答"},
      {NoSecondLinkText(), false, "链接已失效"},
      {NoSecondLinkText(), true, "分享页面无应答"},
      {NoThirdLinkText() + Utf8ToGbk("密码不正确"), false, "密码不正确"},
      {NoThirdLinkText(), false, "获取失败"},
      // Only the probe failed: the row stays usable.
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(ShareFailureText(c.errorText, c.noAnswer)), c.shown) << c.shown;
  }

  struct FolderCase {
    const char* answer;
    bool noAnswer;
    const char* shown;
  };
  const FolderCase folders[] = {
      {"", true, "分享页面无应答"},
      {"", false, "链接已失效"},
      {R"({"zt":3,"info":"\u5bc6\u7801\u4e0d\u6b63\u786e","text":null})", false, "密码不正确"},
      {R"({"zt":2,"info":"\u6ca1\u6709\u4e86","text":null})", false, "文件夹中没有文件"},
      {R"({"zt":1,"info":"sucess","text":[]})", false, "文件夹中没有文件"},
      {"<html>502 Bad Gateway</html>", false, "获取失败"},
  };
  for (const FolderCase& c : folders) {
    EXPECT_EQ(GbkToUtf8(FolderFailureText(c.answer, c.noAnswer)), c.shown) << c.answer;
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

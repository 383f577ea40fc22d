// Answer parsing, share-link texts and the move target of the file operations.
#include <gtest/gtest.h>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "api/share_link_text.h"
#include "core/text.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

TEST(ParseUnescapedAnswer, UnescapesAnOrdinaryAnswer) {
  const DiskAnswer a = ParseUnescapedAnswer(R"({"zt":1,"info":"\u521b\u5efa\u6210\u529f"})");
  ASSERT_TRUE(a.Parsed);
  EXPECT_EQ(AnswerStatus(a.Doc), "1");
  EXPECT_EQ(AnswerMessage(a.Doc), "创建成功"_gbk);
  EXPECT_EQ(a.Text, "{\"zt\":1,\"info\":\"创建成功\"}"_gbk);
}

TEST(ParseUnescapedAnswer, FallsBackToTheAnswerWhenUnescapingBreaksIt) {
  // An escaped quote, a line break and a backslash in the message: once unescaped the text is no
  // longer JSON, yet the caller must still read the message.
  const struct {
    const char* answer;
    std::string message;
  } cases[] = {
      {R"({"zt":0,"info":"\u540d\u79f0 \"a\" \u5df2\u5b58\u5728"})", "名称 \"a\" 已存在"_gbk},
      {R"({"zt":0,"info":"line1\nline2"})", "line1\nline2"},
      {R"({"zt":0,"info":"dir\\"})", "dir\\"},
      {R"({"zt":0,"info":"\u0027quoted\u0027 \/ path"})", "'quoted' / path"},
  };
  for (const auto& c : cases) {
    const DiskAnswer a = ParseUnescapedAnswer(c.answer);
    ASSERT_TRUE(a.Parsed) << c.answer;
    EXPECT_EQ(AnswerStatus(a.Doc), "0");
    EXPECT_EQ(AnswerMessage(a.Doc), c.message) << c.answer;
    EXPECT_NE(a.Text.find("zt"), std::string::npos);
  }
}

TEST(ParseUnescapedAnswer, GarbageGivesNoDocument) {
  for (const char* answer : {"", "<html>error</html>", R"({"zt":1,"info":"cut)", "null"}) {
    const DiskAnswer a = ParseUnescapedAnswer(answer);
    EXPECT_FALSE(a.Parsed) << answer;
    EXPECT_EQ(AnswerStatus(a.Doc), "");
    EXPECT_EQ(AnswerMessage(a.Doc), "");
  }
}

TEST(MoveTargetId, TargetsBelowOneGoToTheRoot) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"0", "-1"},  {"-1", "-1"},  {"", "-1"},
               {"-5", "-1"}, {"abc", "-1"}, {"000", "-1"},
               {"1", "1"},   {"42", "42"},  {"99999999999999999999", "99999999999999999999"},
               {"+7", "+7"}};
  for (const auto& c : cases) EXPECT_EQ(MoveTargetId(c.in), c.out) << c.in;
}

TEST(ShareLinkText, FileLinkWithAndWithoutPassword) {
  const auto off = FileShareLinkText(
      R"({"zt":1,"info":{"onof":"0","pwd":"ab12","is_newd":"https:\/\/s.example","f_id":"iXy9"}})");
  ASSERT_TRUE(off.Ok);
  EXPECT_EQ(off.Text, "https://s.example/iXy9");
  const auto on = FileShareLinkText(
      R"({"zt":1,"info":{"onof":"1","pwd":"ab12","is_newd":"https:\/\/s.example","f_id":"iXy9"}})");
  ASSERT_TRUE(on.Ok);
  EXPECT_EQ(on.Text, "https://s.example/iXy9\r\n密码:ab12"_gbk);
}

TEST(ShareLinkText, FileFailures) {
  EXPECT_EQ(FileShareLinkText(R"({"zt":0,"info":"\u65e0\u6743\u9650"})").Message, "无权限"_gbk);
  EXPECT_EQ(FileShareLinkText(R"({"zt":1,"info":{"onof":"","f_id":"i1"}})").Message,
            "文件不存在!"_gbk);
  EXPECT_EQ(FileShareLinkText(R"({"zt":1,"info":{"onof":"0","f_id":""}})").Message,
            "文件不存在!"_gbk);
  const auto dead = FileShareLinkText("");
  EXPECT_FALSE(dead.Ok);
  EXPECT_EQ(dead.Message, "");
}

TEST(ShareLinkText, FolderLinkWithAndWithoutPassword) {
  const auto off = FolderShareLinkText(
      R"({"zt":1,"info":{"name":"a","onof":"0","pwd":"","new_url":"https:\/\/s.example\/b1"}})");
  ASSERT_TRUE(off.Ok);
  EXPECT_EQ(off.Text, "https://s.example/b1");
  const auto on = FolderShareLinkText(
      R"({"zt":1,"info":{"name":"a","onof":"1","pwd":"x","new_url":"https:\/\/s.example\/b1"}})");
  EXPECT_EQ(on.Text, "外链:https://s.example/b1\r\n密码:x"_gbk);
  EXPECT_EQ(FolderShareLinkText(R"({"zt":1,"info":{"name":""}})").Message, "文件夹不存在!"_gbk);
}

}  // namespace
}  // namespace qitong::api

// Answer parsing, the readers that turn each answer into a value or an error, the share-link
// texts and the move target of the file operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/answer_reading.h"
#include "api/disk_answer.h"
#include "api/disk_types.h"
#include "api/file_operations.h"
#include "core/text.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// Turns answers in code page 936 into documents, values and errors and checks each outcome,
// without a client or a server. Most reader tests are tables: a row holds an answer, its HTTP
// status and the expected Result, ExpectCases calls the reader, and ExpectResult compares both
// sides through the ValueFields overload of the value type. ErrorOf and RefusedWith build the
// expected errors, and ExpectEveryNonAnswerFails runs one common table through readers of the same
// signature. The session and login readers take further arguments, so their tests loop over tables
// of their own. The tests share no state and can run in any order.
TEST(ParseUnescapedAnswer, UnescapesAnOrdinaryAnswer) {
  const DiskAnswer a = ParseUnescapedAnswer(R"({"zt":1,"info":"\u521b\u5efa\u6210\u529f"})");
  ASSERT_TRUE(a.Parsed);
  EXPECT_EQ(AnswerStatus(a.Doc), "1");
  EXPECT_EQ(AnswerMessage(a.Doc), "创建成功"_gbk);
  // Text holds the unescaped form, so it is compared with a code page 936 text and not with the
  // input.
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
    // Only the presence of "zt" is asked for, which leaves open whether Text is the raw or the
    // unescaped answer in these rows.
    EXPECT_NE(a.Text.find("zt"), std::string::npos);
  }
}

// Being valid JSON is not enough: "null" parses as JSON but is no object, so Parsed is false.
// Reading status and message from the document of a failed parse is allowed and gives empty texts.
TEST(ParseUnescapedAnswer, GarbageGivesNoDocument) {
  for (const char* answer : {"", "<html>error</html>", R"({"zt":1,"info":"cut)", "null"}) {
    const DiskAnswer a = ParseUnescapedAnswer(answer);
    EXPECT_FALSE(a.Parsed) << answer;
    EXPECT_EQ(AnswerStatus(a.Doc), "");
    EXPECT_EQ(AnswerMessage(a.Doc), "");
  }
}

// An accepted id is passed on as the text it came as: "+7" keeps its sign, and the 20-digit id,
// which is beyond 64 bits, must neither wrap nor be cut. Empty, non-numeric and all-zero texts
// count as below one and become "-1".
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

// ---- the readers ----
// Each case is an answer (code page 936, as Utf8ToGbk gives it), its HTTP status and the result
// expected of it, compared field by field in UTF-8 so that a failure prints readable text.

std::string U8(const std::string& gbk) { return core::GbkToUtf8(gbk); }

// ExpectResult picks the overload by the value type of the Result, so a reader with a new value
// type needs one here. A field left out of such a list is not compared. The password switch is
// left unconverted because the rows give it as a plain digit or empty.
std::vector<std::string> ValueFields(const FolderDetails& d) {
  return {U8(d.Name), U8(d.Description), U8(d.Password), d.PasswordSwitch, U8(d.ShareUrl)};
}
// ShareBase and ShareCode are listed apart, so a reader that split the address differently fails
// even if the joined address were the same.
std::vector<std::string> ValueFields(const FileDetails& d) {
  return {d.PasswordSwitch, U8(d.Password), U8(d.ShareBase), U8(d.ShareCode)};
}
std::vector<std::string> ValueFields(const std::string& text) { return {U8(text)}; }
// Each target becomes one string, so a different count or order fails just as a different name or
// id does.
std::vector<std::string> ValueFields(const std::vector<MoveTarget>& targets) {
  std::vector<std::string> fields;
  for (const MoveTarget& t : targets) fields.push_back(U8(t.Name) + " | " + U8(t.Id));
  return fields;
}
// Answer is part of the comparison, which is how the rows tell a reader that quotes the answer as
// it came from one that quotes it unescaped.
std::vector<std::string> ValueFields(const Done& d) {
  return {U8(d.Message), U8(d.Answer), d.NewId, d.Status};
}
std::vector<std::string> ValueFields(const Session& s) {
  return {U8(s.Cookie), U8(s.User), U8(s.Greeting)};
}

// Message and answer are expected in code page 936, like the texts of the readers; ExpectResult
// converts both sides. A status of 0 goes with an answer that never arrived.
ServiceError ErrorOf(ServiceErrorKind kind, std::string message, std::string answer, int status) {
  ServiceError error;
  error.Kind = kind;
  error.Message = std::move(message);
  error.Answer = std::move(answer);
  error.HttpStatus = status;
  return error;
}
// Refusals normally arrive in an ordinary HTTP 200 answer, hence the default. A row with another
// status must pass it here too, since HttpStatus is compared: the folder row answered with 403
// expects 403. The returned error converts to Result<T>, so values and errors can stand in one
// table.
ServiceError RefusedWith(std::string message, std::string answer, int status = 200) {
  return ErrorOf(ServiceErrorKind::kRefused, std::move(message), std::move(answer), status);
}

template <typename T>
void ExpectResult(const Result<T>& got, const Result<T>& want, const std::string& label) {
  // The lines below choose between Value and Error by looking at want alone, so got must be on the
  // same side first. A failing ASSERT leaves only this function, which has to return void for
  // that, and the caller's loop goes on with its next row.
  ASSERT_EQ(got.Ok(), want.Ok()) << label << ": "
                                 << (got.Ok() ? std::string("a value")
                                              : "error " + U8(got.Error().Message) + " / " +
                                                    U8(got.Error().Answer));
  if (want.Ok()) {
    EXPECT_EQ(ValueFields(got.Value()), ValueFields(want.Value())) << label;
    return;
  }
  // The four parts are checked with EXPECT, so one run reports every part that differs and not
  // just the first.
  EXPECT_EQ(got.Error().Kind, want.Error().Kind) << label;
  EXPECT_EQ(U8(got.Error().Message), U8(want.Error().Message)) << label;
  EXPECT_EQ(U8(got.Error().Answer), U8(want.Error().Answer)) << label;
  EXPECT_EQ(got.Error().HttpStatus, want.Error().HttpStatus) << label;
}

// Rows are filled by position, so the order of the fields matters to each table. The answer is an
// owned string because the reader takes a view of it, which must stay valid during the call.
template <typename T>
struct AnswerCase {
  const char* name;
  std::string answer;
  int status;
  Result<T> want;
};

// The reader is a plain function pointer taking answer and status. Readers that need more, such as
// ReadSessionCheck and ReadLogin, cannot be passed here.
template <typename T>
void ExpectCases(Result<T> (*read)(std::string_view, int),
                 const std::vector<AnswerCase<T>>& cases) {
  for (const AnswerCase<T>& c : cases) ExpectResult(read(c.answer, c.status), c.want, c.name);
}

// What is not an answer of the service fails alike in every reader of "/doupload.php" and
// "/fileup.php": nothing is kNoAnswer with its status, anything but a JSON object kNotUnderstood
// and quoted whole.
template <typename T>
void ExpectEveryNonAnswerFails(Result<T> (*read)(std::string_view, int), const char* reader) {
  // Named because the same text is both the input and the expected quotation.
  const std::string errorPage =
      "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1>"
      "<hr>nginx</body></html>";
  // The cut comes after a complete "zt" of 1 and a success message, so a reader that picked out
  // members without parsing the whole would report success.
  const std::string cutOff = R"({"zt":1,"info":"创建成功","text":[{"id":"55)"_gbk;
  // The expected side is a bare ServiceError, which does not depend on T; it is wrapped into the
  // reader's own Result type in the loop.
  const struct {
    const char* name;
    std::string answer;
    int status;
    ServiceError want;
  } cases[] = {
      {"nothing came back", "", 0, ErrorOf(ServiceErrorKind::kNoAnswer, {}, {}, 0)},
      {"an empty body", "", 200, ErrorOf(ServiceErrorKind::kNoAnswer, {}, {}, 200)},
      {"an error page", errorPage, 502,
       ErrorOf(ServiceErrorKind::kNotUnderstood, {}, errorPage, 502)},
      {"cut-off JSON", cutOff, 200, ErrorOf(ServiceErrorKind::kNotUnderstood, {}, cutOff, 200)},
      {"an array", R"([{"zt":1}])", 200,
       ErrorOf(ServiceErrorKind::kNotUnderstood, {}, R"([{"zt":1}])", 200)},
      {"a string", R"("成功")"_gbk, 200,
       ErrorOf(ServiceErrorKind::kNotUnderstood, {}, R"("成功")"_gbk, 200)},
      {"a number", "1", 200, ErrorOf(ServiceErrorKind::kNotUnderstood, {}, "1", 200)},
      {"null", "null", 200, ErrorOf(ServiceErrorKind::kNotUnderstood, {}, "null", 200)},
  };
  for (const auto& c : cases) {
    // The same rows run for each reader, so the label needs the reader's name as well as the
    // row's: "ReadMoveTargets, an array".
    ExpectResult(read(c.answer, c.status), Result<T>(c.want), std::string(reader) + ", " + c.name);
  }
}

// T is deduced from each reader's return type, so one line is enough to put a further reader of
// this signature under the common rules.
TEST(AnswerReaders, WhatIsNotAnAnswerOfTheServiceFailsAlikeInEveryReader) {
  ExpectEveryNonAnswerFails(&ReadFolderDetails, "ReadFolderDetails");
  ExpectEveryNonAnswerFails(&ReadFileDetails, "ReadFileDetails");
  ExpectEveryNonAnswerFails(&ReadFileDescription, "ReadFileDescription");
  ExpectEveryNonAnswerFails(&ReadMoveTargets, "ReadMoveTargets");
  ExpectEveryNonAnswerFails(&ReadStatusAnswer, "ReadStatusAnswer");
  ExpectEveryNonAnswerFails(&ReadEditAnswer, "ReadEditAnswer");
  ExpectEveryNonAnswerFails(&ReadMoveAnswer, "ReadMoveAnswer");
  ExpectEveryNonAnswerFails(&ReadUploadAnswer, "ReadUploadAnswer");
}

// The fields come from "name", "des", "pwd", "onof" and "new_url"; "is_newd" does not reach the
// result. A "zt" of 1 accepts as number or text. A folder that is gone is still a success, only
// with empty fields. Without "zt" the answer is a refusal, and its message is empty because "info"
// is an object there and not a text.
TEST(AnswerReaders, FolderDetails) {
  const std::string escapedRefusal =
      R"({"zt":0,"info":"\u6587\u4ef6\u5939\u4e0d\u5b58\u5728\u3002"})";
  ExpectCases<FolderDetails>(
      &ReadFolderDetails,
      {
          {"password on",
           R"({"zt":1,"info":{"name":"资料","des":"季度报表","pwd":"ab12","onof":"1",)"
           R"("new_url":"https:\/\/s.example\/b1","is_newd":"https:\/\/s.example"}})"_gbk,
           200, FolderDetails{"资料"_gbk, "季度报表"_gbk, "ab12", "1", "https://s.example/b1"}},
          {"\"zt\" as a text",
           R"({"zt":"1","info":{"name":"a","des":"","pwd":"","onof":"0","new_url":"u"}})", 200,
           FolderDetails{"a", "", "", "0", "u"}},
          {"a folder that is gone", R"({"zt":1,"info":{"name":""}})", 200, FolderDetails{}},
          {"refused", R"({"zt":0,"info":"文件夹不存在。"})"_gbk, 200,
           RefusedWith("文件夹不存在。"_gbk, R"({"zt":0,"info":"文件夹不存在。"})"_gbk)},
          {"refused, quoted as it came", escapedRefusal, 200,
           RefusedWith("文件夹不存在。"_gbk, escapedRefusal)},
          {"no \"zt\"", R"({"info":{"name":"a"}})", 200,
           RefusedWith("", R"({"info":{"name":"a"}})")},
          {"a number as the message", R"({"zt":0,"info":403})", 403,
           RefusedWith("403", R"({"zt":0,"info":403})", 403)},
      });
}

// "onof", "pwd", "is_newd" and "f_id" fill the four fields in that order. Members missing from
// "info" become empty texts, as the row of the file that is gone shows, and do not make the reader
// fail.
TEST(AnswerReaders, FileDetails) {
  ExpectCases<FileDetails>(
      &ReadFileDetails,
      {
          {"password on",
           R"({"zt":1,"info":{"onof":"1","pwd":"ab12","is_newd":"https:\/\/s.example",)"
           R"("f_id":"iXy9","taoc":""}})",
           200, FileDetails{"1", "ab12", "https://s.example", "iXy9"}},
          {"a file that is gone", R"({"zt":1,"info":{"onof":"","f_id":"i1"}})", 200,
           FileDetails{"", "", "", "i1"}},
          {"refused", R"({"zt":0,"info":"\u65e0\u6743\u9650"})", 200,
           RefusedWith("无权限"_gbk, R"({"zt":0,"info":"\u65e0\u6743\u9650"})")},
          {"refused unless \"zt\" is 1", R"({"zt":2,"info":"稍后再试"})"_gbk, 200,
           RefusedWith("稍后再试"_gbk, R"({"zt":2,"info":"稍后再试"})"_gbk)},
      });
}

// The description is in "info", but "text" decides: an empty or missing "text" refuses even with
// "zt" 1, and "info" then serves as the message. An empty "info" beside a filled "text" is a
// success, so an empty description must not be taken for a failure.
TEST(AnswerReaders, FileDescription) {
  // A refusal quotes the whole answer unescaped: the edit window shows it.
  ExpectCases<std::string>(
      &ReadFileDescription,
      {
          {"found", R"({"zt":1,"info":"\u5b63\u5ea6\u62a5\u8868","text":"a.xlsx"})", 200,
           std::string("季度报表"_gbk)},
          {"found without a description", R"({"zt":1,"info":"","text":"a.xlsx"})", 200,
           std::string()},
          {"a quote in the description", R"({"zt":1,"info":"\u8bf4\u660e \"v2\"","text":"a"})", 200,
           std::string("说明 \"v2\""_gbk)},
          {"an empty \"text\"",
           R"({"zt":0,"info":"\u6587\u4ef6\u4e0d\u5b58\u5728\u3002","text":""})", 200,
           RefusedWith("文件不存在。"_gbk, R"({"zt":0,"info":"文件不存在。","text":""})"_gbk)},
          {"an empty \"text\" with \"zt\" 1", R"({"zt":1,"info":"x","text":""})", 200,
           RefusedWith("x", R"({"zt":1,"info":"x","text":""})")},
          {"no \"text\"", R"({"zt":1,"info":"x"})", 200,
           RefusedWith("x", R"({"zt":1,"info":"x"})")},
      });
}

// Ids arrive as numbers or texts and leave as texts: -1 becomes "-1", and the 14-digit one would
// not fit 32 bits. An empty array is a success with no targets, while a missing "info" or one that
// is an object is refused.
TEST(AnswerReaders, MoveTargets) {
  ExpectCases<std::vector<MoveTarget>>(
      &ReadMoveTargets,
      {
          {"two folders in order",
           R"({"zt":1,"info":[{"folder_name":"\u6839\u76ee\u5f55","folder_id":-1},)"
           R"({"folder_name":"资料","folder_id":"12"}],"text":null})"_gbk,
           200, std::vector<MoveTarget>{{"根目录"_gbk, "-1"}, {"资料"_gbk, "12"}}},
          {"a 14-digit id stays whole",
           R"({"zt":1,"info":[{"folder_name":"a","folder_id":12345678901234}]})", 200,
           std::vector<MoveTarget>{{"a", "12345678901234"}}},
          {"no folder", R"({"zt":1,"info":[]})", 200, std::vector<MoveTarget>{}},
          {"an array decides, not \"zt\"",
           R"({"zt":0,"info":[{"folder_name":"a","folder_id":"3"}]})", 200,
           std::vector<MoveTarget>{{"a", "3"}}},
          {"refused", R"({"zt":0,"info":"文件不存在。"})"_gbk, 200,
           RefusedWith("文件不存在。"_gbk, R"({"zt":0,"info":"文件不存在。"})"_gbk)},
          {"\"info\" an object", R"({"zt":1,"info":{"folder_name":"a"}})", 200,
           RefusedWith("", R"({"zt":1,"info":{"folder_name":"a"}})")},
          {"no \"info\"", R"({"zt":1})", 200, RefusedWith("", R"({"zt":1})")},
      });
}

// NewId is taken from "text", given as a text or a number, and is empty when "text" is null. An
// answer without "zt" is refused even if its message speaks of success.
TEST(AnswerReaders, StatusAnswers) {
  // Create, delete and the password switches: "zt" "1" accepts; the answer is quoted unescaped.
  ExpectCases<Done>(
      &ReadStatusAnswer,
      {
          {"a new folder", R"({"zt":1,"info":"\u521b\u5efa\u6210\u529f","text":"1024"})", 200,
           Done{"创建成功"_gbk, R"({"zt":1,"info":"创建成功","text":"1024"})"_gbk, "1024", "1"}},
          {"a 14-digit id stays whole", R"({"zt":1,"info":"ok","text":12345678901234})", 200,
           Done{"ok", R"({"zt":1,"info":"ok","text":12345678901234})", "12345678901234", "1"}},
          {"nothing made", R"({"zt":"1","info":"删除成功","text":null})"_gbk, 200,
           Done{"删除成功"_gbk, R"({"zt":"1","info":"删除成功","text":null})"_gbk, "", "1"}},
          {"refused",
           R"({"zt":0,"info":"\u6587\u4ef6\u5939\u540d\u79f0\u5df2\u5b58\u5728\u3002","text":null})",
           200,
           RefusedWith("文件夹名称已存在。"_gbk,
                       R"({"zt":0,"info":"文件夹名称已存在。","text":null})"_gbk)},
          {"no \"zt\"", R"({"info":"成功"})"_gbk, 200,
           RefusedWith("成功"_gbk, R"({"info":"成功"})"_gbk)},
          {"a number as the message", R"({"zt":0,"info":17})", 200,
           RefusedWith("17", R"({"zt":0,"info":17})")},
      });
}

// NewId stays empty although the first answer has "77" in "text"; this reader reports no id.
// Status is empty for a missing or null "zt" and "0" for the accepted text 0, so success has to be
// read from the Result and not from Status.
TEST(AnswerReaders, EditAnswers) {
  // Renaming a folder and describing a file: only the number 0 in "zt" refuses.
  ExpectCases<Done>(
      &ReadEditAnswer,
      {
          {"accepted", R"({"zt":1,"info":"\u4fee\u6539\u6210\u529f","text":"77"})", 200,
           Done{"修改成功"_gbk, R"({"zt":1,"info":"修改成功","text":"77"})"_gbk, "", "1"}},
          {"no \"zt\"", R"({"info":"修改成功"})"_gbk, 200,
           Done{"修改成功"_gbk, R"({"info":"修改成功"})"_gbk, "", ""}},
          {"\"zt\" the text 0", R"({"zt":"0","info":"x"})", 200,
           Done{"x", R"({"zt":"0","info":"x"})", "", "0"}},
          {"\"zt\" null", R"({"zt":null})", 200, Done{"", R"({"zt":null})", "", ""}},
          {"\"zt\" the number 0", R"({"zt":0,"info":"\u6587\u4ef6\u5939\u4e0d\u5b58\u5728\u3002"})",
           200, RefusedWith("文件夹不存在。"_gbk, R"({"zt":0,"info":"文件夹不存在。"})"_gbk)},
      });
}

TEST(AnswerReaders, MoveAnswers) {
  ExpectCases<Done>(
      &ReadMoveAnswer,
      {
          {"moved, quoted as it came", R"({"zt":1,"info":"\u79fb\u52a8\u6210\u529f","text":null})",
           200,
           Done{"移动成功"_gbk, R"({"zt":1,"info":"\u79fb\u52a8\u6210\u529f","text":null})", "",
                "1"}},
          {"refused", R"({"zt":0,"info":"目标文件夹不存在。"})"_gbk, 200,
           RefusedWith("目标文件夹不存在。"_gbk, R"({"zt":0,"info":"目标文件夹不存在。"})"_gbk)},
          {"no \"zt\"", R"({"info":"移动成功"})"_gbk, 200,
           RefusedWith("移动成功"_gbk, R"({"info":"移动成功"})"_gbk)},
      });
}

// An accepted answer without the file list is still a success with an empty NewId, so a caller
// must be ready for an upload whose id it does not learn.
TEST(AnswerReaders, UploadAnswers) {
  // The id of the stored file is text[0].id.
  const std::string stored =
      R"({"zt":1,"info":"上传成功","text":[{"id":"5501","name_all":"a.txt"}]})"_gbk;
  // The id is a JSON number here, where the row before has a text; both must come out as the same
  // kind of decimal text.
  const std::string longId = R"({"zt":1,"info":"上传成功","text":[{"id":12345678901234}]})"_gbk;
  ExpectCases<Done>(&ReadUploadAnswer,
                    {
                        {"stored", stored, 200, Done{"上传成功"_gbk, stored, "5501", "1"}},
                        {"a 14-digit id stays whole", longId, 200,
                         Done{"上传成功"_gbk, longId, "12345678901234", "1"}},
                        {"no file list", R"({"zt":1,"info":"ok"})", 200,
                         Done{"ok", R"({"zt":1,"info":"ok"})", "", "1"}},
                        {"refused", R"({"zt":0,"info":"文件类型不允许。","text":null})"_gbk, 200,
                         RefusedWith("文件类型不允许。"_gbk,
                                     R"({"zt":0,"info":"文件类型不允许。","text":null})"_gbk)},
                    });
}

// The page decides, not the status. The logout entry proves the session, and the user name is what
// follows "logout&" in its link: "logout&demo" gives "demo" in User and at the end of the
// greeting. Without the link the session still counts, with no user. A non-empty page without the
// entry is a refusal even when it is a 502 error page; only an empty one is kNoAnswer, with the
// same message.
TEST(AnswerReaders, SessionCheck) {
  const std::string diskPage =
      "<div class=\"top\"><a href=\"account.php?action=logout&demo\" title=\"安全退出\">退出</a>"
      "</div>"_gbk;
  const struct {
    const char* name;
    std::string page;
    int status;
    Result<Session> want;
  } cases[] = {
      {"the disk page", diskPage, 200,
       Session{"PHPSESSID=s1", "demo", "登录成功，欢迎回来：demo"_gbk}},
      {"the logout entry without its link", "<a>退出</a>"_gbk, 200,
       Session{"PHPSESSID=s1", "", "登录成功，欢迎回来："_gbk}},
      {"the login page", "<form>登录</form>"_gbk, 200,
       RefusedWith("登录失败，cookie过期。old"_gbk, "", 200)},
      {"an error page", "<html>502 Bad Gateway</html>", 502,
       RefusedWith("登录失败，cookie过期。old"_gbk, "", 502)},
      {"nothing came back", "", 0,
       ErrorOf(ServiceErrorKind::kNoAnswer, "登录失败，cookie过期。old"_gbk, "", 0)},
  };
  for (const auto& c : cases) {
    // The cookie comes back unchanged in the Session. The last argument shows up only behind the
    // failure message: where the page names no user, the greeting ends empty and does not fall
    // back to "old".
    ExpectResult(ReadSessionCheck(c.page, c.status, "PHPSESSID=s1", "old"), c.want, c.name);
  }
}

// The pages do not contain the account name, so User and the end of the greeting come from the
// argument. Known failure texts become the message as they stand; any other page gives the general
// wrong-name-or-password text. The welcome has to win over a failure text on the same page, or a
// valid login would be reported as refused.
TEST(AnswerReaders, Login) {
  const std::string welcome = "<div class=\"tip\">登录成功，欢迎您回来。</div>"_gbk;
  const struct {
    const char* name;
    std::string page;
    int status;
    Result<Session> want;
  } cases[] = {
      {"welcome", welcome, 200, Session{"PHPSESSID=s2", "demo", "登录成功，欢迎您回来：demo"_gbk}},
      {"the welcome is searched first", welcome + "该用户名未注册。"_gbk, 200,
       Session{"PHPSESSID=s2", "demo", "登录成功，欢迎您回来：demo"_gbk}},
      {"unknown account", "<p>该用户名未注册。</p>"_gbk, 200,
       RefusedWith("该用户名未注册。"_gbk, "", 200)},
      {"wrong password", "<p>用户密码不正确，长度请在6-20位之间。</p>"_gbk, 200,
       RefusedWith("用户密码不正确，长度请在6-20位之间。"_gbk, "", 200)},
      {"any other page", "<html>502 Bad Gateway</html>", 502,
       RefusedWith("用户名或密码错误。"_gbk, "", 502)},
      {"nothing came back", "", 0,
       ErrorOf(ServiceErrorKind::kNoAnswer, "用户名或密码错误。"_gbk, "", 0)},
  };
  for (const auto& c : cases) {
    // The status only travels into the error; the cookie passed in becomes the cookie of the
    // session.
    ExpectResult(ReadLogin(c.page, c.status, "demo", "PHPSESSID=s2"), c.want, c.name);
  }
}

// ---- the share-link texts ----

TEST(ShareLink, FileLinkWithAndWithoutPassword) {
  // The password "ab12" is present but the switch is "0", so neither the link text nor
  // DownloadPassword may show it.
  const auto off = ReadFileDetails(
      R"({"zt":1,"info":{"onof":"0","pwd":"ab12","is_newd":"https:\/\/s.example","f_id":"iXy9"}})",
      200);
  // Stops the test before the arrow reads a value from a failed result.
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->Exists());
  EXPECT_EQ(off->ShareAddress(), "https://s.example/iXy9");
  EXPECT_EQ(off->Link().FileText(), "https://s.example/iXy9");
  EXPECT_EQ(off->DownloadPassword(), "");
  const auto on = ReadFileDetails(
      R"({"zt":1,"info":{"onof":"1","pwd":"ab12","is_newd":"https:\/\/s.example","f_id":"iXy9"}})",
      200);
  ASSERT_TRUE(on);
  // With the switch on, the password follows the address on a second line behind a carriage return
  // and line feed.
  EXPECT_EQ(on->Link().FileText(), "https://s.example/iXy9\r\n密码:ab12"_gbk);
  EXPECT_EQ(on->DownloadPassword(), "ab12");
}

// Three outcomes are kept apart: a refusal with a message, a success whose file no longer exists,
// and no answer at all. Checking the Result alone is therefore not enough; Exists must be asked as
// well.
TEST(ShareLink, FileFailures) {
  const auto refused = ReadFileDetails(R"({"zt":0,"info":"\u65e0\u6743\u9650"})", 200);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Error().Message, "无权限"_gbk);
  // A file without its switch or its share code is gone.
  for (const char* answer : {R"({"zt":1,"info":{"onof":"","f_id":"i1"}})",
                             R"({"zt":1,"info":{"onof":"0","f_id":""}})"}) {
    const auto gone = ReadFileDetails(answer, 200);
    ASSERT_TRUE(gone) << answer;
    EXPECT_FALSE(gone->Exists()) << answer;
  }
  // An answer that never came has an empty message, so the text to display cannot be taken from
  // the error alone.
  const auto dead = ReadFileDetails("", 0);
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.Error().Message, "");
}

// With a password the folder text begins with a label before the address, which the file text does
// not have; without one it is the bare address.
TEST(ShareLink, FolderLinkWithAndWithoutPassword) {
  const auto off = ReadFolderDetails(
      R"({"zt":1,"info":{"name":"a","onof":"0","pwd":"","new_url":"https:\/\/s.example\/b1"}})",
      200);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->Exists());
  EXPECT_EQ(off->Link().FolderText(), "https://s.example/b1");
  const auto on = ReadFolderDetails(
      R"({"zt":1,"info":{"name":"a","onof":"1","pwd":"x","new_url":"https:\/\/s.example\/b1"}})",
      200);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->Link().FolderText(), "外链:https://s.example/b1\r\n密码:x"_gbk);
  // The text built from an address and a password alone must equal the one built from the folder's
  // details, so both ways of making a link stay in step.
  EXPECT_EQ(ShareLink::WithPassword("https://s.example/b1", "x"), on->Link().FolderText());
  // A folder is gone when its name is empty, whereas a file is judged by its switch and share
  // code.
  const auto gone = ReadFolderDetails(R"({"zt":1,"info":{"name":""}})", 200);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->Exists());
}

}  // namespace
}  // namespace qitong::api

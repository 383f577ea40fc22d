// Folder and file operations against the emulator: the exact form bodies, the converted answers,
// the cookie they send, and what the service did.
#include <gtest/gtest.h>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "api/folder_operations.h"
#include "core/json_object.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// One folder and two files, one of them with an ID beyond 32 bits.
class OperationsTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","description":"旧说明","files":[]}])",
        R"([{"id":"98765432109","name":"big id.zip","size":10},)"
        R"({"id":"48100001","name":"a.txt","content":"hello","description":"原备注"}])");
  }
};

TEST_F(OperationsTest, EveryTaskSendsItsExactBody) {
  const struct {
    std::string (*call)();
    const char* body;
  } cases[] = {
      {[] { return GetFolderInfo("5100001"); }, "task=18&folder_id=5100001"},
      {[] { return CreateFolder("-1", "新建文件夹"_gbk, ""); },
       "task=2&parent_id=-1&folder_name=%E6%96%B0%E5%BB%BA%E6%96%87%E4%BB%B6%E5%A4%B9"
       "&folder_description="},
      {[] { return CreateFolder("5100001", "a b_c", "x&y=z+1%'"); },
       "task=2&parent_id=5100001&folder_name=a%20b%5Fc&folder_description=x%26y%3Dz%2B1%25%27"},
      {[] { return EditFolder("5100001", "新名"_gbk, "说明\r\n第二行"_gbk); },
       "task=4&folder_id=5100001&folder_name=%E6%96%B0%E5%90%8D"
       "&folder_description=%E8%AF%B4%E6%98%8E%0D%0A%E7%AC%AC%E4%BA%8C%E8%A1%8C"},
      {[] { return SetFolderPassword("5100001", "1", "p&w=1"); },
       "task=16&folder_id=5100001&shows=1&shownames=p%26w%3D1"},
      {[] { return SetFolderPassword("5100001", "0", ""); },
       "task=16&folder_id=5100001&shows=0&shownames="},
      {[] { return GetFileInfo("98765432109"); }, "task=22&file_id=98765432109"},
      {[] { return GetFileDescription("48100001"); }, "task=12&file_id=48100001"},
      {[] { return SetFileDescription("48100001", ""); }, "task=11&file_id=48100001&desc="},
      {[] { return SetFileDescription("48100001", "100% 好"_gbk); },
       "task=11&file_id=48100001&desc=100%25%20%E5%A5%BD"},
      {[] { return SetFilePassword("48100001", "1", "abc"); },
       "task=23&file_id=48100001&shows=1&shownames=abc"},
      {[] { return ListMoveTargets("48100001"); }, "task=19&file_id=48100001"},
      {[] { return MoveFile("5100001", "48100001"); },
       "task=20&folder_id=5100001&file_id=48100001"},
      {[] { return MoveFile("0", "48100001"); }, "task=20&folder_id=-1&file_id=48100001"},
      {[] { return MoveFile("-1", "98765432109"); }, "task=20&folder_id=-1&file_id=98765432109"},
      {[] { return DeleteFile("98765432109"); }, "task=6&file_id=98765432109"},
      {[] { return DeleteFolder("5100001"); }, "task=3&folder_id=5100001"},
  };
  for (const auto& c : cases) {
    emulator_.ClearRequests();
    const std::string answer = c.call();
    const auto bodies = DiskBodies();
    ASSERT_EQ(bodies.size(), 1u) << c.body;
    EXPECT_EQ(bodies[0], c.body);
    // Every answer comes back as a JSON object, converted to code page 936.
    EXPECT_EQ(ParseAnswer(answer).TypeOf({}), core::kJsonTypeObject) << c.body << "\n" << answer;
  }
}

TEST_F(OperationsTest, TheServiceDidWhatTheRequestsAsked) {
  EXPECT_EQ(AnswerStatus(ParseAnswer(CreateFolder("-1", "新建文件夹"_gbk, ""))), "1");
  const auto created = emulator_.FindFolderByName("新建文件夹");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->parentId, "-1");
  EXPECT_EQ(created->description, "");

  EXPECT_EQ(AnswerStatus(ParseAnswer(EditFolder("5100001", "新名"_gbk, "说明\r\n第二行"_gbk))),
            "1");
  EXPECT_EQ(emulator_.FindFolder("5100001")->name, "新名");
  EXPECT_EQ(emulator_.FindFolder("5100001")->description, "说明\r\n第二行");

  EXPECT_EQ(AnswerStatus(ParseAnswer(SetFolderPassword("5100001", "1", "p&w=1"))), "1");
  EXPECT_TRUE(emulator_.FindFolder("5100001")->passwordOn);
  EXPECT_EQ(emulator_.FindFolder("5100001")->password, "p&w=1");

  EXPECT_EQ(AnswerStatus(ParseAnswer(SetFileDescription("48100001", "100% 好"_gbk))), "1");
  EXPECT_EQ(emulator_.FindFile("48100001")->description, "100% 好");
  const DiskAnswer description = ParseUnescapedAnswer(GetFileDescription("48100001"));
  EXPECT_EQ(description.Doc.GetText("info"), "100% 好"_gbk);
  EXPECT_FALSE(description.Doc.GetText("text").empty());

  MoveFile("5100001", "98765432109");
  EXPECT_EQ(emulator_.FindFile("98765432109")->folderId, "5100001");
  MoveFile("0", "98765432109");
  EXPECT_EQ(emulator_.FindFile("98765432109")->folderId, "-1");

  const core::JsonObject info = ParseAnswer(GetFileInfo("98765432109"));
  EXPECT_EQ(info.GetText("zt"), "1");
  EXPECT_EQ(info.GetText("info['is_newd']") + "/" + info.GetText("info['f_id']"),
            emulator_.ShareUrlOfFile("98765432109"));

  EXPECT_EQ(AnswerStatus(ParseAnswer(DeleteFile("98765432109"))), "1");
  EXPECT_TRUE(emulator_.FindFile("98765432109")->deleted);
}

TEST_F(OperationsTest, FolderInformationCarriesTheMembersTheWindowsRead) {
  SetFolderPassword("5100001", "1", "k9");
  const core::JsonObject info = ParseAnswer(GetFolderInfo("5100001"));
  EXPECT_EQ(info.GetText("zt"), "1");
  EXPECT_EQ(info.GetText("info.name"), "资料"_gbk);
  EXPECT_EQ(info.GetText("info.des"), "旧说明"_gbk);
  EXPECT_EQ(info.GetText("info.pwd"), "k9");
  EXPECT_EQ(info.GetText("info.onof"), "1");
  EXPECT_EQ(info.GetText("info['new_url']"), emulator_.ShareUrlOfFolder("5100001"));

  const core::JsonObject targets = ParseAnswer(ListMoveTargets("48100001"));
  ASSERT_GE(targets.Count("info"), 1);
  EXPECT_EQ(targets.GetText("info[0]['folder_id']"), "5100001");
  EXPECT_EQ(targets.GetText("info[0]['folder_name']"), "资料"_gbk);
}

TEST_F(OperationsTest, RefusalsComeBackAsStatusZeroWithAMessage) {
  for (const std::string& answer :
       {GetFolderInfo("777"), DeleteFile("777"), MoveFile("777", "48100001")}) {
    const core::JsonObject doc = ParseAnswer(answer);
    EXPECT_EQ(AnswerStatus(doc), "0") << answer;
    EXPECT_FALSE(AnswerMessage(doc).empty()) << answer;
  }
  core::App().SessionCookie = "PHPSESSID=forged";
  EXPECT_EQ(AnswerStatus(ParseAnswer(GetFileInfo("48100001"))), "0");
}

TEST_F(OperationsTest, AnEmptyCookieSendsTheSessionCookieWhichAnswersNeverChange) {
  const std::string session = core::App().SessionCookie;
  devserver::Fault fault;
  fault.extraHeaderLines = {"Set-Cookie: PHPSESSID=replaced; path=/", "Set-Cookie: extra=1"};
  emulator_.SetFault("/doupload.php", fault, devserver::Host::kAccount);

  GetFileInfo("48100001");
  MoveFile("-1", "48100001");
  ListMoveTargets("48100001");
  EXPECT_EQ(core::App().SessionCookie, session);
  for (const auto& request : emulator_.RequestsTo("/doupload.php")) {
    EXPECT_EQ(request.Header("Cookie").value_or(""), session);
    EXPECT_EQ(request.Header("User-Agent").value_or(""),
              "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/69.0.3497.100 Safari/537.36");
    EXPECT_EQ(request.Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  }

  emulator_.ClearRequests();
  GetFolderInfo("5100001", "given=1");
  EXPECT_EQ(emulator_.RequestsTo("/doupload.php").at(0).Header("Cookie").value_or(""), "given=1");
}

}  // namespace
}  // namespace qitong::api

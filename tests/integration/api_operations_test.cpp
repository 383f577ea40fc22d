// The client's folder and file operations against the emulator: the exact form bodies, the
// answers read into values, the cookie they send, and what the service did.
#include <gtest/gtest.h>

#include <functional>

#include "api/client.h"
#include "api/folder_operations.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// One folder and two files, one of them with an ID beyond 32 bits.
class OperationsTest : public testutil::EmulatorTestBase {
 protected:
  // The tests count on this starting state: folder 5100001 is empty, so both files begin outside
  // it and a move into it is visible. The second ID, 98765432109, is above 4294967295, so it
  // survives only where IDs stay text or 64-bit numbers.
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","description":"旧说明","files":[]}])",
        R"([{"id":"98765432109","name":"big id.zip","size":10},)"
        R"({"id":"48100001","name":"a.txt","content":"hello","description":"原备注"}])");
  }
};

// An answer of the service came back and was read: a value or the service's refusal, never
// "no answer" or "not understood".
template <typename T>
bool Understood(const Result<T>& result) {
  // Error() is read only when there is no value, because the || stops at a successful Ok().
  return result.Ok() || result.Error().Refused();
}

// Runs a table of calls and compares the one body each call sends. The cases share one emulator,
// so changes carry over from case to case; the two deletions stand last, after the cases that use
// the same file and folder.
TEST_F(OperationsTest, EveryTaskSendsItsExactBody) {
  // The client takes code page 936 text, but the bodies hold percent-encoded UTF-8: 新 goes out as
  // %E6%96%B0. A space becomes %20 and not +, an underscore becomes %5F, and empty values keep
  // their field name. MoveFile turns folder "0" into -1.
  const struct {
    std::function<bool(Client&)> call;
    const char* body;
  } cases[] = {
      {[](Client& c) { return Understood(c.FolderInfo("5100001")); }, "task=18&folder_id=5100001"},
      {[](Client& c) { return Understood(c.CreateFolder("-1", "新建文件夹"_gbk, "")); },
       "task=2&parent_id=-1&folder_name=%E6%96%B0%E5%BB%BA%E6%96%87%E4%BB%B6%E5%A4%B9"
       "&folder_description="},
      {[](Client& c) { return Understood(c.CreateFolder("5100001", "a b_c", "x&y=z+1%'")); },
       "task=2&parent_id=5100001&folder_name=a%20b%5Fc&folder_description=x%26y%3Dz%2B1%25%27"},
      {[](Client& c) {
         // The line break must reach the service as both bytes, %0D%0A, between the two encoded
         // lines.
         return Understood(c.EditFolder("5100001", "新名"_gbk, "说明\r\n第二行"_gbk));
       },
       "task=4&folder_id=5100001&folder_name=%E6%96%B0%E5%90%8D"
       "&folder_description=%E8%AF%B4%E6%98%8E%0D%0A%E7%AC%AC%E4%BA%8C%E8%A1%8C"},
      {[](Client& c) { return Understood(c.SetFolderPassword("5100001", true, "p&w=1")); },
       "task=16&folder_id=5100001&shows=1&shownames=p%26w%3D1"},
      {[](Client& c) { return Understood(c.SetFolderPassword("5100001", false, "")); },
       "task=16&folder_id=5100001&shows=0&shownames="},
      {[](Client& c) { return Understood(c.FileInfo("98765432109")); },
       "task=22&file_id=98765432109"},
      {[](Client& c) { return Understood(c.FileDescription("48100001")); },
       "task=12&file_id=48100001"},
      {[](Client& c) { return Understood(c.SetFileDescription("48100001", "")); },
       "task=11&file_id=48100001&desc="},
      {[](Client& c) { return Understood(c.SetFileDescription("48100001", "100% 好"_gbk)); },
       "task=11&file_id=48100001&desc=100%25%20%E5%A5%BD"},
      {[](Client& c) { return Understood(c.SetFilePassword("48100001", true, "abc")); },
       "task=23&file_id=48100001&shows=1&shownames=abc"},
      {[](Client& c) { return Understood(c.MoveTargets("48100001")); }, "task=19&file_id=48100001"},
      {[](Client& c) { return Understood(c.MoveFile("5100001", "48100001")); },
       "task=20&folder_id=5100001&file_id=48100001"},
      {[](Client& c) { return Understood(c.MoveFile("0", "48100001")); },
       "task=20&folder_id=-1&file_id=48100001"},
      {[](Client& c) { return Understood(c.MoveFile("-1", "98765432109")); },
       "task=20&folder_id=-1&file_id=98765432109"},
      {[](Client& c) { return Understood(c.DeleteFile("98765432109")); },
       "task=6&file_id=98765432109"},
      {[](Client& c) { return Understood(c.DeleteFolder("5100001")); }, "task=3&folder_id=5100001"},
  };
  for (const auto& c : cases) {
    // Leaves only this case's request in the record, which the count of one below depends on.
    emulator_.ClearRequests();
    // Every answer comes back as a JSON object of the service, converted to code page 936.
    EXPECT_TRUE(c.call(client_)) << c.body;
    const auto bodies = DiskBodies();
    // Guards the index below, and also shows that an operation costs exactly one request. A
    // failure here ends the whole test, not just this case.
    ASSERT_EQ(bodies.size(), 1u) << c.body;
    // Whole strings are compared, so the order of the fields counts as well as their values.
    EXPECT_EQ(bodies[0], c.body);
  }
}

// Checks the emulator's own state after each call, so a body that looks right but is misread would
// show. The steps build on each other: the file moved, queried and deleted at the end is the same
// one.
TEST_F(OperationsTest, TheServiceDidWhatTheRequestsAsked) {
  const Result<Done> create = client_.CreateFolder("-1", "新建文件夹"_gbk, "");
  // Stops here on failure, because NewId is read from the result below.
  ASSERT_TRUE(create);
  // The emulator keeps UTF-8 text, so its side is compared with plain literals, while the client's
  // side uses _gbk ones.
  const auto created = emulator_.FindFolderByName("新建文件夹");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->parentId, "-1");
  EXPECT_EQ(created->description, "");
  EXPECT_EQ(create->NewId, created->id);

  EXPECT_TRUE(client_.EditFolder("5100001", "新名"_gbk, "说明\r\n第二行"_gbk));
  EXPECT_EQ(emulator_.FindFolder("5100001")->name, "新名");
  EXPECT_EQ(emulator_.FindFolder("5100001")->description, "说明\r\n第二行");

  EXPECT_TRUE(client_.SetFolderPassword("5100001", true, "p&w=1"));
  EXPECT_TRUE(emulator_.FindFolder("5100001")->passwordOn);
  // The & and = inside the password come back intact, so they were not taken for separators of the
  // form.
  EXPECT_EQ(emulator_.FindFolder("5100001")->password, "p&w=1");

  EXPECT_TRUE(client_.SetFileDescription("48100001", "100% 好"_gbk));
  EXPECT_EQ(emulator_.FindFile("48100001")->description, "100% 好");
  // Reads the text back through the client, covering the way from the service's UTF-8 to code page
  // 936.
  const Result<std::string> description = client_.FileDescription("48100001");
  ASSERT_TRUE(description);
  EXPECT_EQ(*description, "100% 好"_gbk);

  // Moving into the folder first makes the next step meaningful: the file goes from 5100001 to -1,
  // although the client is given "0".
  EXPECT_TRUE(client_.MoveFile("5100001", "98765432109"));
  EXPECT_EQ(emulator_.FindFile("98765432109")->folderId, "5100001");
  EXPECT_TRUE(client_.MoveFile("0", "98765432109"));
  EXPECT_EQ(emulator_.FindFile("98765432109")->folderId, "-1");

  const Result<FileDetails> info = client_.FileInfo("98765432109");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->Exists());
  EXPECT_EQ(info->ShareAddress(), emulator_.ShareUrlOfFile("98765432109"));

  EXPECT_TRUE(client_.DeleteFile("98765432109"));
  // The emulator still finds a deleted file and only marks it, so the lookup can be dereferenced.
  EXPECT_TRUE(emulator_.FindFile("98765432109")->deleted);
}

TEST_F(OperationsTest, FolderInformationCarriesTheMembersTheWindowsRead) {
  // The fixture gives the folder no password, so the k9 and the switch "1" read below must come
  // from this call.
  ASSERT_TRUE(client_.SetFolderPassword("5100001", true, "k9"));
  const Result<FolderDetails> info = client_.FolderInfo("5100001");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Name, "资料"_gbk);
  EXPECT_EQ(info->Description, "旧说明"_gbk);
  EXPECT_EQ(info->Password, "k9");
  EXPECT_EQ(info->PasswordSwitch, "1");
  EXPECT_EQ(info->ShareUrl, emulator_.ShareUrlOfFolder("5100001"));
  // The link text joins address and password in the same form that ShareLink::WithPassword
  // produces.
  EXPECT_EQ(info->Link().FolderText(),
            ShareLink::WithPassword(emulator_.ShareUrlOfFolder("5100001"), "k9"));

  const Result<std::vector<MoveTarget>> targets = client_.MoveTargets("48100001");
  ASSERT_TRUE(targets);
  // Only a lower bound, enough to make at(0) valid; the test does not fix how many targets are
  // offered.
  ASSERT_GE(targets->size(), 1u);
  EXPECT_EQ(targets->at(0).Id, "5100001");
  EXPECT_EQ(targets->at(0).Name, "资料"_gbk);
}

TEST_F(OperationsTest, RefusalsCarryTheServicesMessage) {
  // The list copies the three errors before the loop starts, so they outlive the results they came
  // from. 777 is in no fixture entry: it stands for a missing folder, a missing file, and a
  // missing target for a file that does exist.
  for (const ServiceError& error :
       {client_.FolderInfo("777").Error(), client_.DeleteFile("777").Error(),
        client_.MoveFile("777", "48100001").Error()}) {
    EXPECT_EQ(error.Kind, ServiceErrorKind::kRefused) << error.Answer;
    EXPECT_FALSE(error.Message.empty()) << error.Answer;
    EXPECT_NE(error.Answer.find("zt"), std::string::npos);
    // A refusal arrives with HTTP 200, so it can be told from success only by the answer's
    // content.
    EXPECT_EQ(error.HttpStatus, 200);
  }
  // The file asked for next exists, so this refusal is due to the cookie and not to the ID.
  client_.SetCookie("PHPSESSID=forged");
  const Result<FileDetails> forged = client_.FileInfo("48100001");
  ASSERT_FALSE(forged);
  EXPECT_TRUE(forged.Error().Refused());
}

TEST_F(OperationsTest, ExchangesSendTheSessionCookieWhichAnswersNeverChange) {
  const std::string session = client_.Cookie();
  devserver::Fault fault;
  // Each answer now tries to replace the session cookie and to add another one; neither may reach
  // the client's cookie.
  fault.extraHeaderLines = {"Set-Cookie: PHPSESSID=replaced; path=/", "Set-Cookie: extra=1"};
  emulator_.SetFault("/doupload.php", fault, devserver::Host::kAccount);

  // The results are ignored on purpose: only the cookie sent and the cookie kept matter here. A
  // cookie taken from the first answer would show in the second request.
  client_.FileInfo("48100001");
  client_.MoveFile("-1", "48100001");
  client_.MoveTargets("48100001");
  EXPECT_EQ(client_.Cookie(), session);
  ASSERT_EQ(emulator_.RequestsTo("/doupload.php").size(), 3u);
  for (const auto& request : emulator_.RequestsTo("/doupload.php")) {
    EXPECT_EQ(request.Header("Cookie").value_or(""), session);
    EXPECT_EQ(request.Header("User-Agent").value_or(""),
              "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/69.0.3497.100 Safari/537.36");
    EXPECT_EQ(request.Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  }

  // The request routines send the cookie they are given.
  emulator_.ClearRequests();
  // This free function takes the cookie as an argument, so the client's session plays no part. The
  // answer is not looked at, only the header sent.
  GetFolderInfo("5100001", "given=1");
  EXPECT_EQ(emulator_.RequestsTo("/doupload.php").at(0).Header("Cookie").value_or(""), "given=1");
}

}  // namespace
}  // namespace qitong::api

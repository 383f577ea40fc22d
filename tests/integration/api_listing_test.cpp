// Folder and file listing against the emulator (and the scripted host for pages the service
// never sends): documents, paging, rows, icons and the listing state.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/file_icons.h"
#include "api/file_listing.h"
#include "api/folder_listing.h"
#include "api/load_folder.h"
#include "core/json_object.h"
#include "tests/integration/api_test_support.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// Builds the JSON array of `count` files for a fixture, with IDs and sizes counting up from
// `firstId` and 1000, and names counting from 1. NumberedFiles(41, 6000001, "f") runs from
// 6000001, "f0001.txt", size 1000, to 6000041, "f0041.txt", size 1040. A count of 0 gives "[]".
// The prefix goes into the JSON unescaped, so it must hold no quote or backslash, and a long one
// would be cut to fit the 64-byte buffer.
std::string NumberedFiles(int count, long long firstId, const std::string& prefix) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) json += ",";
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d.txt", prefix.c_str(), i + 1);
    json += R"({"id":")" + std::to_string(firstId + i) + R"(","name":")" + name + R"(","size":)" +
            std::to_string(1000 + i) + "}";
  }
  return json + "]";
}

// Returns the member names as a value, so that one comparison checks both which members there are
// and their order. An empty path means the document itself.
std::vector<std::string> Keys(const core::JsonObject& doc, const std::string& path) {
  std::vector<std::string> names;
  doc.Keys(path, names);
  return names;
}

// The account for the normal cases: a root of four folders and nine files, folder 5100003 without
// files, and folder 5100004 with 41 files, enough for more than one page. The descriptions hold a
// line break, a space and an apostrophe to show how they are stored, and the file names vary in
// ending and letter case for the icon checks.
class ListingTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"我的文档","description":"第一行\r\n第二行","password":"pw1","password_on":true},)"
        R"({"id":"5100002","name":"照片 2024","description":"说明 it's"},)"
        R"({"id":"5100003","name":"空文件夹"},)"
        R"({"id":"5100004","name":"大","files":)" +
            NumberedFiles(41, 6000001, "f") + "}]",
        R"([{"id":"7000001","name":"a.zip.ke","size":1},{"id":"7000002","name":"x.ke","size":1},)"
        R"({"id":"7000003","name":"X.KE","size":1},{"id":"7000004","name":"film.mpeg","size":1},)"
        R"({"id":"7000005","name":"archive.tar.gz","size":1},{"id":"7000006","name":"README","size":1},)"
        R"({"id":"7000007","name":"Main.E","size":1},{"id":"7000008","name":"lib.ec","size":1},)"
        R"({"id":"7000009","name":"photo.JPG","size":1}])");
  }
};

// Two accounts, each with files and folders at the root (which both share as "-1").
class TwoAccountListingTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return R"({"accounts":[)"
           R"({"account":"demo","password":"demo1234","uid":"10001","user_code":"demo",)"
           R"("folders":[{"id":"5100001","name":"我的文档"}],)"
           R"("files":[{"id":"48100001","name":"我的.txt","size":3}]},)"
           R"({"account":"tester","password":"test5678","uid":"10002","user_code":"tester",)"
           R"("folders":[{"id":"5200001","name":"共享区","files":[)"
           R"({"id":"48200101","name":"公开.zip","size":5}]}],)"
           R"("files":[{"id":"48200001","name":"别人的文件.txt","size":4}]}]})";
  }
};

TEST_F(TwoAccountListingTest, AnAccountNeverSeesAnotherAccountsFilesOrFolders) {
  api::Client tester;
  tester.SetCookie(emulator_.SessionCookieFor("tester"));
  ASSERT_FALSE(tester.Cookie().empty());
  struct Case {
    const char* who;
    std::string cookie;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"demo", client_.Cookie(), {"我的文档"_gbk, "我的.txt"_gbk}},
      {"tester", tester.Cookie(), {"共享区"_gbk, "别人的文件.txt"_gbk}},
  };
  for (const Case& c : cases) {
    const FolderContent root = ReadFolder("-1", c.cookie);
    std::vector<std::string> titles;
    for (const DiskRow& row : root.Rows()) titles.push_back(row.Title);
    EXPECT_EQ(titles, c.titles) << c.who;
  }
  // Another account's folder is no folder of this one: nothing of it is listed.
  const FolderContent other = ReadFolder("5200001", client_.Cookie());
  EXPECT_TRUE(other.Rows().empty());
}

TEST_F(ListingTest, FolderDocumentOfTheRoot) {
  ListingReport report;
  core::JsonObject doc;
  // The empty folder ID stands for the root: the request below carries folder_id=-1.
  ASSERT_TRUE(doc.Parse(ListFolders("", client_.Cookie(), &report)));
  EXPECT_EQ(emulator_.RequestsTo("/mydisk.php").at(0).target,
            "/mydisk.php?item=files&action=index&folder_node=0&folder_id=-1");
  EXPECT_EQ(Keys(doc, ""), (std::vector<std::string>{"user", "FolderNum", "FolderList"}));
  EXPECT_EQ(doc.GetText("user"), "demo");
  EXPECT_EQ(doc.GetText("FolderNum"), "4");
  EXPECT_EQ(Keys(doc, "FolderList[0]"),
            (std::vector<std::string>{"id", "name", "des", "pwd", "onof", "url"}));
  EXPECT_EQ(doc.GetText("FolderList[0].id"), "5100001");
  EXPECT_EQ(doc.GetText("FolderList[0].name"), "我的文档"_gbk);
  // A description with a line break is stored with %0D%0A in its place; Chinese text stays.
  EXPECT_EQ(doc.GetText("FolderList[0].des"), "第一行%0D%0A第二行"_gbk);
  EXPECT_EQ(doc.GetText("FolderList[0].pwd"), "pw1");
  // A folder whose fixture has no password_on, such as the second one, gives "0" here.
  EXPECT_EQ(doc.GetText("FolderList[0].onof"), "1");
  EXPECT_EQ(doc.GetText("FolderList[0].url"), emulator_.ShareUrlOfFolder("5100001"));
  EXPECT_EQ(doc.GetText("FolderList[1].name"), "照片 2024"_gbk);
  // In a description the space becomes %20 and the straight apostrophe a typographic one, while
  // the space in the folder's name just above stays as it is.
  EXPECT_EQ(doc.GetText("FolderList[1].des"), "说明%20it’s"_gbk);
  EXPECT_EQ(doc.GetText("FolderList[1].onof"), "0");
  EXPECT_EQ(doc.GetText("FolderList[3].id"), "5100004");
  // One information request per folder, one after another, in page order.
  EXPECT_EQ(DiskBodies(),
            (std::vector<std::string>{"task=18&folder_id=5100001", "task=18&folder_id=5100002",
                                      "task=18&folder_id=5100003", "task=18&folder_id=5100004"}));
  EXPECT_TRUE(report.FoldersComplete());
}

TEST_F(ListingTest, ThreePagesOfFilesThenAnEmptyPage) {
  ListingReport report;
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(ListFiles("5100004", client_.Cookie(), &report)));
  // The 41 files fill pages of 18, 18 and 5. The short third page does not end the paging; only
  // the empty fourth one does, so there is one request more than there are pages with files.
  EXPECT_EQ(DiskBodies(), (std::vector<std::string>{
                              "task=5&folder_id=5100004&pg=1", "task=5&folder_id=5100004&pg=2",
                              "task=5&folder_id=5100004&pg=3", "task=5&folder_id=5100004&pg=4"}));
  EXPECT_EQ(Keys(doc, ""), (std::vector<std::string>{"FileNum", "FileList"}));
  EXPECT_EQ(doc.GetText("FileNum"), "41");
  ASSERT_EQ(doc.Count("FileList"), 41);
  EXPECT_EQ(Keys(doc, "FileList[0]"),
            (std::vector<std::string>{"id", "name_all", "size", "time", "des"}));
  // The service lists the newest (highest ID) first.
  for (int i = 0; i < 41; ++i) {
    const std::string base = "FileList[" + std::to_string(i) + "].";
    // Counts down from the end: i = 0 is 6000041 with "f0041.txt", i = 40 is 6000001 with
    // "f0001.txt".
    EXPECT_EQ(doc.GetText(base + "id"), std::to_string(6000041 - i));
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.txt", 41 - i);
    EXPECT_EQ(doc.GetText(base + "name_all"), name);
  }
  EXPECT_FALSE(doc.GetText("FileList[40].size").empty());
  EXPECT_FALSE(doc.GetText("FileList[40].time").empty());
  EXPECT_TRUE(report.FilesComplete);
  EXPECT_EQ(report.FilePageRequests, 4);
}

TEST_F(ListingTest, AnEmptyFirstPageEndsAfterOneRequest) {
  EXPECT_EQ(ListFiles("5100003", client_.Cookie()), R"({"FileNum":"0","FileList":[]})");
  EXPECT_EQ(DiskBodies(), (std::vector<std::string>{"task=5&folder_id=5100003&pg=1"}));
  // Drops the recorded requests, so that at(0) below is the request of the next call and not the
  // one already checked.
  emulator_.ClearRequests();
  ListFiles("", client_.Cookie());
  EXPECT_EQ(DiskBodies().at(0), "task=5&folder_id=-1&pg=1");
}

TEST_F(ListingTest, ReadFolderGivesTheDocumentsEntriesAndRowsFoldersFirst) {
  std::vector<DiskRow> early;
  int folderInfoRequestsBefore = -1;
  const FolderContent content = client_.ReadFolder("-1", [&](const std::vector<DiskRow>& rows) {
    early = rows;
    folderInfoRequestsBefore = 0;
    for (const std::string& body : DiskBodies()) {
      if (body.rfind("task=18&", 0) == 0) ++folderInfoRequestsBefore;
    }
  });
  // The folder rows come once the folder document is complete (the file pages are asked beside
  // the folder details).
  EXPECT_EQ(folderInfoRequestsBefore, 4);
  ASSERT_EQ(early.size(), 4u);
  EXPECT_EQ(content.FolderId, "-1");
  EXPECT_EQ(FolderEntries(content.FolderListJson()).size(), content.Folders.size());
  EXPECT_EQ(FileEntries(content.FileListJson()).size(), content.Files.size());
  ASSERT_EQ(content.Folders.size(), 4u);
  ASSERT_EQ(content.Files.size(), 9u);
  ASSERT_EQ(content.Rows().size(), 4u + 9u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(early[i].Id, content.Rows()[i].Id);
    EXPECT_EQ(content.Folders[i].Id, content.Rows()[i].Id);
    EXPECT_EQ(content.Folders[i].Name, content.Rows()[i].Title);
  }
  for (int j = 0; j < 9; ++j) {
    EXPECT_EQ(content.Files[j].Id, content.Rows()[4 + j].Id);
    EXPECT_EQ(content.Files[j].Name, content.Rows()[4 + j].Title);
    EXPECT_EQ(content.Files[j].Size, content.Rows()[4 + j].Size);
    EXPECT_EQ(content.Files[j].Time, content.Rows()[4 + j].Time);
    EXPECT_FALSE(content.Rows()[4 + j].Size.empty());
  }
  EXPECT_EQ(content.Rows()[0].Description, content.Folders[0].Description);
  EXPECT_TRUE(content.Rows()[0].HasDescription);
  EXPECT_FALSE(content.Rows()[2].HasDescription);  // 空文件夹
  EXPECT_EQ(content.Rows()[0].Title, "我的文档"_gbk);
  EXPECT_EQ(content.Rows()[0].Id, "5100001");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(content.Rows()[i].IsFolder());
  // Newest first: photo.JPG, lib.ec, Main.E, README, archive.tar.gz, film.mpeg, X.KE, x.ke,
  // a.zip.ke.
  const int icons[] = {3, 22, 23, 20, 1, 4, 20, 20, 1};
  for (int j = 0; j < 9; ++j) {
    const DiskRow row = content.Rows()[4 + j];
    EXPECT_EQ(row.Icon, icons[j]) << row.Title;
    EXPECT_EQ(row.Id, std::to_string(7000009 - j));
  }
  EXPECT_TRUE(content.Report.FoldersComplete());
  EXPECT_TRUE(content.Report.FilesComplete);
}

// A root of 50 folders and 1000 files, to show that nothing is lost, doubled or reordered over
// many details requests and file pages. The file IDs start at 90000000001, above the 4294967295
// that 32 bits can hold.
class LargeFolderTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    std::string folders = "[";
    for (int i = 0; i < 50; ++i) {
      if (i > 0) folders += ",";
      folders += R"({"id":")" + std::to_string(8000001 + i) + R"(","name":"子文件夹)" +
                 std::to_string(i) + R"("})";
    }
    folders += "]";
    return testutil::DemoAccountFixture(folders, NumberedFiles(1000, 90000000001LL, "file"));
  }
};

TEST_F(LargeFolderTest, AThousandFilesAndFiftyFoldersAreCompleteAndInOrder) {
  const FolderContent content = client_.ReadFolder("-1");
  ASSERT_EQ(content.Rows().size(), 1050u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(content.Rows()[i].Id, std::to_string(8000001 + i));
    EXPECT_EQ(content.Rows()[i].Title, "子文件夹"_gbk + std::to_string(i));
  }
  for (int j = 0; j < 1000; ++j) {
    // IDs beyond 32 bits stay whole.
    EXPECT_EQ(content.Rows()[50 + j].Id, std::to_string(90000001000LL - j));
  }
  EXPECT_EQ(content.Report.FilePageRequests, 57);  // 56 pages of up to 18, then the empty one
  EXPECT_TRUE(content.Report.FilesComplete);
}

// Pages the emulator's service never sends, from the scripted host.
class ScriptedListingTest : public testutil::EmulatorTestBase {
 protected:
  // Leaves the content type at the default of ScriptedAnswer.
  static devserver::ScriptedAnswer Html(std::string body) {
    devserver::ScriptedAnswer answer;
    answer.body = std::move(body);
    return answer;
  }
  static devserver::ScriptedAnswer Json(std::string body) {
    devserver::ScriptedAnswer answer;
    answer.contentType = "application/json";
    answer.body = std::move(body);
    return answer;
  }
  // One folder link as the folder page has it. The href says folder_id=1 whatever is passed, so an
  // ID of 7 in a result can only come from the folkey(7) in `onclick`. An empty `onclick` gives an
  // entry without an ID.
  static std::string Entry(const std::string& onclick, const std::string& name) {
    return "<div class=\"f\"><a href=\"mydisk.php?item=files&action=index&folder_id=1\" " +
           onclick + ">&nbsp;" + name + "</a></div>\n";
  }
};

TEST_F(ScriptedListingTest, APageWithoutTheMarkerListsNoFolders) {
  auto& host = StartScriptedAccountHost();
  // The entry is complete and has an ID; only the list marker before it is absent. The user name
  // is still read, with its space as %20.
  host.Script("/mydisk.php", {Html("<span id=\"f_wringurl\">u/x y</span>" +
                                   Entry("onclick=\"folkey(7)\"", "甲"))});
  ListingReport report;
  EXPECT_EQ(ListFolders("-1", client_.Cookie(), &report),
            R"({"user":"x%20y","FolderNum":"0","FolderList":[]})");
  // With no entries taken from the page there is no folder to ask details for.
  EXPECT_TRUE(host.RequestsTo("/doupload.php").empty());
  EXPECT_FALSE(report.FolderMarkerFound);
  EXPECT_FALSE(report.FoldersComplete());
}

TEST_F(ScriptedListingTest, AnEntryWithoutFolkeyGetsEmptyMembersAndNoRequest) {
  auto& host = StartScriptedAccountHost();
  host.Script("/mydisk.php", {Html("<span id=\"f_wringurl\">u/demo</span><th>文件名/夹</th>\n" +
                                   Entry("", "无编号") + Entry("onclick=\"folkey(7)\"", "甲"))});
  host.Script("/doupload.php",
              {Json(R"({"zt":1,"info":{"name":"\u7532","des":"d","pwd":"p","onof":"1",)"
                    R"("new_url":"https:\/\/s\/b7"}})")});
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(ListFolders("-1", client_.Cookie())));
  EXPECT_EQ(doc.GetText("FolderNum"), "2");
  // Compares the whole member, so names, order and values count. Without an ID even onof is empty,
  // not "0", because no details were asked.
  EXPECT_EQ(doc.GetMemberJson("FolderList[0]"),
            R"({"id":"","name":"无编号","des":"","pwd":"","onof":"","url":""})"_gbk);
  EXPECT_EQ(doc.GetMemberJson("FolderList[1]"),
            R"({"id":"7","name":"甲","des":"d","pwd":"p","onof":"1","url":"https://s/b7"})"_gbk);
  const auto info = host.RequestsTo("/doupload.php");
  // Two entries but one request: the entry without an ID is skipped and does not end the loop over
  // the others.
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].body, "task=18&folder_id=7");
  // The row of the entry without an ID carries the empty ID.
  EXPECT_EQ(FolderRows(FolderEntries(doc.ToJson())).at(0).Id, "");
}

TEST_F(ScriptedListingTest, SubfoldersAreTheFolderPageAloneWithoutDetails) {
  auto& host = StartScriptedAccountHost();
  // One answer for each of the three Subfolders calls, in order: a page with the list, a page with
  // a user but no list marker, and an empty body.
  host.Script("/mydisk.php",
              {Html("<span id=\"f_wringurl\">u/demo</span><th>文件名/夹</th>\n" +
                    Entry("", "无编号") + Entry("onclick=\"folkey(7)\"", "甲")),
               Html("<span id=\"f_wringurl\">u/demo</span>"), Html("")});
  const Result<std::vector<FolderPage::Entry>> folders = client_.Subfolders("42");
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 1u);  // the entry without an ID is no folder to go to
  EXPECT_EQ(folders->at(0).Name, "甲"_gbk);
  EXPECT_EQ(folders->at(0).Id, "7");
  const auto pages = host.RequestsTo("/mydisk.php");
  // Taken before the other two calls, so it counts the first one alone.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].target, FolderPagePath("42"));
  EXPECT_TRUE(host.RequestsTo("/doupload.php").empty());
  // A page without the folder list is not understood; no page is no answer.
  const Result<std::vector<FolderPage::Entry>> noList = client_.Subfolders("42");
  ASSERT_FALSE(noList);
  EXPECT_EQ(noList.Error().Kind, ServiceErrorKind::kNotUnderstood);
  const Result<std::vector<FolderPage::Entry>> nothing = client_.Subfolders("42");
  ASSERT_FALSE(nothing);
  // An empty body counts as no answer even though the host was reached.
  EXPECT_EQ(nothing.Error().Kind, ServiceErrorKind::kNoAnswer);
}

TEST_F(ScriptedListingTest, AServiceThatRepeatsOnePageDoesNotListForever) {
  auto& host = StartScriptedAccountHost();
  // A single scripted page serves the later requests too, so the second page repeats file "1".
  host.Script(
      "/doupload.php",
      {Json(
          R"({"zt":1,"info":"","text":[{"id":"1","name_all":"a","size":"1","time":"t","is_des":"0"}]})")});
  ListingReport report;
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(ListFiles("-1", client_.Cookie(), &report)));
  EXPECT_EQ(doc.GetText("FileNum"), "1");
  // The second page brings no new file, which ends the paging. The file is listed once, and
  // FilesComplete stays false because no empty page confirmed the end.
  EXPECT_EQ(host.RequestsTo("/doupload.php").size(), 2u);
  EXPECT_FALSE(report.FilesComplete);
}

TEST_F(ScriptedListingTest, NumbersOfTheAnswerBecomeDecimalTexts) {
  auto& host = StartScriptedAccountHost();
  // `number` counts the requests from 1: the first gets the file, the later ones the empty page
  // that ends the listing. The ID, the size and is_des are JSON numbers here, not texts.
  host.ScriptFunction("/doupload.php", [](const devserver::RecordedRequest&, int number) {
    return Json(number == 1 ? R"({"zt":1,"text":[{"id":12345678901234,"name_all":"a\u00e9'b\\c",)"
                              R"("size":2048,"time":"2024-01-02","is_des":1}]})"
                            : R"({"zt":1,"text":[]})");
  });
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(ListFiles("-1", client_.Cookie())));
  // The ID is larger than 32 bits hold and must come out digit for digit, without rounding or an
  // exponent.
  EXPECT_EQ(doc.GetText("FileList[0].id"), "12345678901234");
  // The apostrophe stays straight in a file name, unlike in a folder description, and the escaped
  // backslash of the JSON becomes a single one.
  EXPECT_EQ(doc.GetText("FileList[0].name_all"), "a\xA8\xA6'b\\c");  // é in code page 936
  EXPECT_EQ(doc.GetText("FileList[0].size"), "2048");
  EXPECT_EQ(doc.GetText("FileList[0].des"), "1");
}

}  // namespace
}  // namespace qitong::api

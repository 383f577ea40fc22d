// End-to-end tests of share links against the emulated service: file shares with and without
// password, a folder share, plain addresses; every direct link downloads the right bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/curl_transfer.h"
#include "share/direct_link.h"
#include "share/plain_address.h"
#include "share/task_text.h"
#include "tests/integration/share_test_support.h"

namespace qitong::share {
namespace {

using devserver::Host;
using testutil::G;
using testutil::Targets;
using testutil::U8;

// Uses EXPECT checks because GoogleTest's ASSERT macros need a function that returns void. After a
// failed transfer the caller therefore still gets a body, and its own comparison may fail as well.
std::string Download(const std::string& url) {
  net::TransferRequest request;
  request.url = url;
  const net::TransferResult result = net::PerformTransfer(request);
  EXPECT_TRUE(result.Ok()) << url << ": " << net::TransferErrorName(result.error);
  EXPECT_EQ(result.head.status, 200) << url;
  return result.body;
}

class ShareEmulatorTest : public testutil::ShareTestBase {
 protected:
  // File names differ throughout, because a case below finds a file's id by its name. The folder
  // holds three files so that a page size of two leaves one over.
  std::string Fixture() override {
    return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001",)"
           R"("user_code":"demo","files":[)"
           R"({"id":"700001","name":"说明 & 备注.txt","content":"hello 栖桐"},)"
           R"({"id":"700002","name":"安装包.zip.ke","size":20000,"password":"8888",)"
           R"("password_on":true},)"
           R"({"id":"700003","name":"视频.mp4","size":150000}],)"
           R"("folders":[{"id":"5100001","name":"共享","password":"fp12","password_on":true,)"
           R"("files":[{"id":"700011","name":"一.txt","size":1000},)"
           R"({"id":"700012","name":"二.txt","size":2000},)"
           R"({"id":"700013","name":"三.txt","size":3000}]}]}]})";
  }
};

TEST_F(ShareEmulatorTest, ResolvesFileSharesWithTheServiceExchanges) {
  std::string name, size, errorText;
  const std::string shareUrl = emulator_.ShareUrlOfFile("700003");
  // The return value alone tells success: a link, or an empty string on failure. The name, size
  // and error text come back through the reference arguments.
  const std::string link = ResolveDirectLink(shareUrl, "", name, size, errorText);
  EXPECT_EQ(link, emulator_.DirectUrlOfFile("700003"));
  EXPECT_EQ(U8(name), "视频.mp4");
  EXPECT_FALSE(size.empty());
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(Download(link), emulator_.FileContent("700003"));

  // The order of the exchange is part of the check: the share page, then the frame it points to,
  // then the POST that asks for the link. The frame and the script are requested with the original
  // share address as "Referer", not the address of the page before them.
  const auto share = emulator_.RequestsTo("/", Host::kShare);
  ASSERT_EQ(share.size(), 3u);
  EXPECT_EQ(share[0].method + " " + share[0].path, "GET " + shareUrl.substr(shareUrl.rfind('/')));
  EXPECT_EQ(share[1].method + " " + share[1].path, "GET /fn");
  EXPECT_EQ(share[2].method + " " + share[2].path, "POST /ajaxm.php");
  for (const auto& request : share) EXPECT_EQ(request.Header("Referer").value_or(""), shareUrl);
  // Resolving follows up with one probe on the download host. The download above has already run,
  // so a count of one also shows that the direct link does not lead through "/file/" again.
  const auto probe = emulator_.RequestsTo("/file/", Host::kDownload);
  ASSERT_EQ(probe.size(), 1u);

  // The password-protected file: the right password gives its link, a wrong one the reason.
  name.clear();
  EXPECT_EQ(ResolveDirectLink(emulator_.ShareUrlOfFile("700002"), "8888", name, size, errorText),
            emulator_.DirectUrlOfFile("700002"));
  EXPECT_EQ(U8(name), "安装包.zip.ke");
  // Cleared so that the check below sees what this call writes and not "安装包.zip.ke" left from the
  // call before.
  name.clear();
  EXPECT_EQ(ResolveDirectLink(emulator_.ShareUrlOfFile("700002"), "0000", name, size, errorText),
            "");
  // The error text joins the failed step and the service's reason with CRLF. The reason also lands
  // in the name, so a filled name does not mean that the link was resolved.
  EXPECT_EQ(U8(errorText), "获取失败：获取三级跳转链接为空！\r\n密码不正确");
  EXPECT_EQ(U8(name), "密码不正确");
}

TEST_F(ShareEmulatorTest, AMixedTextGivesWorkingRows) {
  const std::string folderUrl = emulator_.ShareUrlOfFolder("5100001");
  // The flag decides whether the answer names the file: with true the row takes its name from the
  // header, with false from the address.
  const std::string attachUrl = emulator_.PlainUrlOfFile("700003", true);
  const std::string plainUrl = emulator_.PlainUrlOfFile("700001", false);
  const std::string text = emulator_.ShareUrlOfFile("700001") + "\r\n" +
                           emulator_.ShareUrlOfFile("700002") + "\r\n" + G("密码:8888") + "\r\n" +
                           folderUrl + G("密码:fp12") + "\r\n" + attachUrl + "\r\n" + plainUrl +
                           "\r\n";
  const std::vector<TaskRow> rows = ParseTaskText(text, true);  // the ".ke" rule on
  // Two file shares, three files of the folder and two plain addresses make seven rows. The line
  // "密码:8888" belongs to the link above it and gives no row of its own.
  ASSERT_EQ(rows.size(), 7u);

  EXPECT_EQ(U8(rows[0].Name), "说明 & 备注.txt");
  EXPECT_EQ(rows[0].Type, ".txt");
  EXPECT_EQ(rows[0].Password, "");
  EXPECT_EQ(Download(rows[0].DirectLink), emulator_.FileContent("700001"));

  EXPECT_EQ(U8(rows[1].Name), "安装包.zip");  // the ".ke" rule is on
  EXPECT_EQ(rows[1].Type, ".zip");
  EXPECT_EQ(rows[1].Password, "8888");
  EXPECT_EQ(Download(rows[1].DirectLink), emulator_.FileContent("700002"));

  // All three files of the folder share are on its one listing page.
  std::set<std::string> listed;
  // The three files are looked up by name and gathered in a set, so the case does not depend on
  // their order within the folder. Their place between the file shares and the plain addresses is
  // fixed.
  for (int i = 2; i < 5; ++i) {
    const TaskRow& row = rows[i];
    const auto file = emulator_.FindFileByName(U8(row.Name));
    // Has to be fatal, as the lines below dereference the result.
    ASSERT_TRUE(file.has_value()) << U8(row.Name);
    listed.insert(file->id);
    EXPECT_EQ(row.ShareLink, emulator_.ShareUrlOfFile(file->id));
    // The folder's password opens the listing only and is not copied to the rows of its files.
    EXPECT_EQ(row.Password, "");
    EXPECT_FALSE(row.Size.empty());
    EXPECT_EQ(Download(row.DirectLink), emulator_.FileContent(file->id));
  }
  EXPECT_EQ(listed, (std::set<std::string>{"700011", "700012", "700013"}));
  // One listing request serves all three files. It carries the folder's password in its body and
  // the folder link as "Referer".
  const auto listing = emulator_.RequestsTo("/filemoreajax.php", Host::kShare);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_NE(listing[0].body.find("&pwd=fp12"), std::string::npos) << listing[0].body;
  EXPECT_EQ(listing[0].Header("Referer").value_or(""), folderUrl);
  // The listener answers plain HTTP as well: no request of the whole text went out without TLS.
  for (const auto& request : emulator_.Requests()) {
    EXPECT_TRUE(request.tls) << request.method << " " << request.target;
  }

  EXPECT_EQ(U8(rows[5].Name), "视频.mp4");  // from Content-Disposition
  // A plain address has no share page to state a size, so the row says "未知" even where the header
  // gives a name.
  EXPECT_EQ(U8(rows[5].Size), "未知");
  EXPECT_EQ(rows[5].DirectLink, attachUrl);
  EXPECT_EQ(rows[6].Name, LastUrlSegment(plainUrl));  // from the address
  EXPECT_EQ(rows[6].DirectLink, plainUrl);
  EXPECT_EQ(Download(rows[5].DirectLink), emulator_.FileContent("700003"));
}

class ShareEmulatorPagedTest : public ShareEmulatorTest {
 protected:
  devserver::Options EmulatorOptions() override {
    // Starts from the base class's options and changes the page size only, so the fixture and the
    // other settings stay the same. With two files to a page, the folder's third file falls on
    // page two.
    devserver::Options options = ShareEmulatorTest::EmulatorOptions();
    options.sharePageSize = 2;
    return options;
  }
};

TEST_F(ShareEmulatorPagedTest, AFolderShareListsOnlyItsFirstPage) {
  const auto rows = ParseTaskText(emulator_.ShareUrlOfFolder("5100001") + G("密码:fp12"), false);
  EXPECT_EQ(rows.size(), 2u);
  // Two rows and one request show that the parser does not ask for page two. The count is taken
  // before the next parse, which may add requests to the same log.
  EXPECT_EQ(emulator_.RequestsTo("/filemoreajax.php", Host::kShare).size(), 1u);
  // A wrong folder password lists no file: one row for the folder says why.
  const auto refused = ParseTaskText(emulator_.ShareUrlOfFolder("5100001") + G("密码:no"), false);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].ShareLink, emulator_.ShareUrlOfFolder("5100001"));
  EXPECT_EQ(U8(refused[0].FailureText), "密码不正确");
  // A failed row comes unticked and without a direct link, but it keeps the folder's address, so
  // the user can see which link was refused.
  EXPECT_FALSE(refused[0].Checked);
  EXPECT_TRUE(refused[0].DirectLink.empty());
}

}  // namespace
}  // namespace qitong::share

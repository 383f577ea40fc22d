// The built `qitong` program's get, put and queue commands end to end against the emulator:
// downloads by link, password, disk file ID and share text, Ctrl-C and --resume, uploads, and
// the saved lists the GUI shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "tests/integration/transport_test_support.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

using testutil::CliRun;
using testutil::Has;

class TransferCliTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","files":[]}])",
        R"([{"id":"48200001","name":"big.bin","size":8000000},)"
        R"({"id":"48200002","name":"small.bin","size":300000},)"
        R"({"id":"48200003","name":"锁定.bin","size":300000,"password":"abc","password_on":true}])");
  }

  void SetUp() override {
    CliTestBase::SetUp();
    if (HasFatalFailure()) return;
    saveDir_ = dir_ / "dl";
  }

  std::string Sha(const std::string& name) { return testutil::Sha256OfFile(saveDir_ + "/" + name); }
  std::string Expected(const char* id, std::uint64_t size) {
    return devserver::GeneratedContentSha256(id, size);
  }

  std::string saveDir_;
};

TEST_F(TransferCliTest, GetDownloadsShareLinksWithAndWithoutPassword) {
  // What one walk of the share chain costs, to compare the download with.
  emulator_.ClearRequests();
  ASSERT_EQ(Run({"resolve", emulator_.ShareUrlOfFile("48200002")}).code, 0);
  const std::size_t oneWalk = emulator_.RequestsTo("/", devserver::Host::kShare).size();
  ASSERT_GE(oneWalk, 3u);

  emulator_.ClearRequests();
  CliRun run = Run({"get", emulator_.ShareUrlOfFile("48200002"), "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "完成\t" + saveDir_ + "/small.bin\n");
  EXPECT_EQ(Sha("small.bin"), Expected("48200002", 300000));
  EXPECT_TRUE(Has(run.err, "small.bin  292.97 KB / 292.97 KB  100%")) << run.err;
  // The link is resolved once: the address the parse found is the one downloaded.
  EXPECT_EQ(emulator_.RequestsTo("/", devserver::Host::kShare).size(), oneWalk);

  run = Run({"get", emulator_.ShareUrlOfFile("48200003"), "--password", "abc", "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sha("锁定.bin"), Expected("48200003", 300000));

  run =
      Run({"get", emulator_.ShareUrlOfFile("48200003"), "--password", "wrong", "--dir", saveDir_});
  EXPECT_EQ(run.code, 1);
  // The reason line by line, and nothing about a clipboard the terminal does not have.
  EXPECT_TRUE(Has(run.err, "qitong: 下载文件失败，下载地址已失效！\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "\nqitong: 获取失败：获取三级跳转链接为空！\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "??")) << run.err;
  EXPECT_FALSE(Has(run.err, "已复制")) << run.err;
}

// The share password of get and resolve comes from the command line, standard input ("-") or
// an environment variable ("env:NAME"); standard input cannot hold both the text and the password.
TEST_F(TransferCliTest, TheSharePasswordComesFromStdinOrTheEnvironment) {
  childEnvironment_ = {{"QITONG_TEST_SECRET", std::string("abc")}};
  const std::string link = emulator_.ShareUrlOfFile("48200003");
  const struct {
    std::vector<std::string> args;
    std::string input;
    int code;
  } cases[] = {
      {{"resolve", link, "--password", "-"}, "abc\n", 0},
      {{"resolve", link, "--password", "env:QITONG_TEST_SECRET"}, "", 0},
      {{"resolve", link, "--password", "-"}, "", 2},
      {{"get", link, "--password", "-", "--dir", saveDir_}, "abc\n", 0},
      {{"get", link, "--password", "env:QITONG_TEST_SECRET", "--dir", saveDir_ + "/env"}, "", 0},
      {{"get", link, "--password", "env:QITONG_TEST_UNSET", "--dir", saveDir_}, "", 2},
      {{"get", "-", "--password", "-", "--dir", saveDir_}, link + "\nabc\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[3]);
    const CliRun run = Run(c.args, c.input);
    EXPECT_EQ(run.code, c.code) << run.err;
  }
  EXPECT_EQ(Sha("锁定.bin"), Expected("48200003", 300000));
  EXPECT_EQ(testutil::Sha256OfFile(saveDir_ + "/env/锁定.bin"), Expected("48200003", 300000));
}

TEST_F(TransferCliTest, AServiceThatCannotBeReachedIsNoAnswerNotARefusal) {
  LogIn();
  const std::string share = emulator_.ShareUrlOfFile("48200002");
  const std::string folder = emulator_.ShareUrlOfFolder("5100001");
  const std::string file = dir_ / "a.txt";
  testutil::WriteBytes(file, "aaa");
  emulator_.Stop();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"resolve", share},
                                               {"get", share, "--dir", saveDir_},
                                               {"get", folder, "--dir", saveDir_},
                                               {"put", file}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 3) << args[0] << ": " << run.err;
    // Why, as the account host's requests say it; a link is not dead because its host is down.
    if (args[0] != "put") {
      EXPECT_TRUE(Has(run.err, "无法连接服务（连接被拒绝）")) << args[0] << ": " << run.err;
      EXPECT_FALSE(Has(run.err, "qitong: : ")) << args[0] << ": " << run.err;
      EXPECT_FALSE(Has(run.err, "下载地址已失效")) << args[0] << ": " << run.err;
    }
  }
}

TEST_F(TransferCliTest, GetTakesADiskFileIdWithTheSavedSessionAndShareTextOnStdin) {
  CliRun run = Run({"get", "48200002", "--dir", saveDir_});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "未登录")) << run.err;

  LogIn();
  run = Run({"get", "48200002", "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sha("small.bin"), Expected("48200002", 300000));

  const std::string text = emulator_.ShareUrlOfFile("48200003") + "\n密码:abc\n" +
                           emulator_.PlainUrlOfFile("48200001", true) + "\n";
  run = Run({"get", "-", "--dir", saveDir_ + "/text"}, text);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testutil::Sha256OfFile(saveDir_ + "/text/锁定.bin"), Expected("48200003", 300000));
  EXPECT_EQ(testutil::Sha256OfFile(saveDir_ + "/text/big.bin"), Expected("48200001", 8000000));
}

// A folder share that lists no file is not queued as a download: get says why.
TEST_F(TransferCliTest, GetOfAFolderShareWithoutFilesSaysWhy) {
  const CliRun run = Run({"get", emulator_.ShareUrlOfFolder("5100001"), "--dir", saveDir_});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "没有找到可以下载的文件：文件夹中没有文件")) << run.err;
  EXPECT_EQ(run.out, "");
}

// A user's own file of the same name is no partial download: with --resume too it keeps its
// bytes, and the download arrives beside it under the next free number, which the output names.
TEST_F(TransferCliTest, GetResumeLeavesAUsersFileOfTheSameNameAlone) {
  const std::string mine = testutil::PatternBytes(100000, 9);
  ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
  ASSERT_TRUE(testutil::WriteBytes(saveDir_ + "/small.bin", mine));
  const CliRun run = Run({"get", emulator_.ShareUrlOfFile("48200002"), "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "完成\t" + saveDir_ + "/small (1).bin\n");
  EXPECT_EQ(testutil::ReadBytes(saveDir_ + "/small.bin"), mine);
  EXPECT_EQ(Sha("small (1).bin"), Expected("48200002", 300000));
}

// A file that an earlier get left complete is no partial download either: get --resume fetches
// a second copy beside it, as --help says, and leaves the first as it is.
TEST_F(TransferCliTest, GetResumeOfACompleteFileSavesASecondCopy) {
  const std::string link = emulator_.ShareUrlOfFile("48200002");
  CliRun run = Run({"get", link, "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.out, "完成\t" + saveDir_ + "/small.bin\n");
  run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "完成\t" + saveDir_ + "/small (1).bin\n");
  EXPECT_EQ(Sha("small.bin"), Expected("48200002", 300000));
  EXPECT_EQ(Sha("small (1).bin"), Expected("48200002", 300000));
}

TEST_F(TransferCliTest, ProxyVariablesOfTheEnvironmentAreIgnoredByEveryRequest) {
  // Every proxy variable libcurl reads names a loopback port where nothing listens: a request
  // that followed one of them would fail.
  const std::string deadProxy =
      "http://127.0.0.1:" + std::to_string(testutil::ClosedLoopbackPort());
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    childEnvironment_.emplace_back(name, deadProxy);
  }
  childEnvironment_.emplace_back("no_proxy", std::nullopt);
  childEnvironment_.emplace_back("NO_PROXY", std::nullopt);

  // The account host (login, upload), the share host (the walk of a share link, its probe), the
  // plain address's name check and the downloads.
  LogIn();
  const std::string file = dir_ / "a.txt";
  testutil::WriteBytes(file, "aaa");
  CliRun run = Run({"put", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(emulator_.FindFileByName("a.txt").has_value());
  const std::string text = emulator_.ShareUrlOfFile("48200003") + "\n密码:abc\n" +
                           emulator_.PlainUrlOfFile("48200002", true) + "\n";
  run = Run({"get", "-", "--dir", saveDir_}, text);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sha("锁定.bin"), Expected("48200003", 300000));
  // Named by the answer's Content-Disposition: the name check reached the download server.
  EXPECT_EQ(Sha("small.bin"), Expected("48200002", 300000));
}

TEST_F(TransferCliTest, CtrlCStopsCleanlyAndResumeContinuesThePartialFile) {
  devserver::Fault slow;
  slow.dripBytesPerSecond = 400000;
  emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
  const std::string link = emulator_.ShareUrlOfFile("48200001");
  const pid_t pid = Start({"get", link, "--dir", saveDir_});
  const std::string part = testutil::PartialOf(saveDir_ + "/", "big.bin");
  ASSERT_TRUE(testutil::WaitFor([&] { return platform::FileSize(part) > 0; }));
  ::kill(pid, SIGINT);
  CliRun run = Finish(pid);
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_EQ(run.out, "已停止\t" + saveDir_ + "/big.bin\n");
  const std::int64_t partial = platform::FileSize(part);
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, 8000000);

  emulator_.ClearFaults();
  run = Run({"get", link, "--dir", saveDir_, "--resume"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sha("big.bin"), Expected("48200001", 8000000));
  auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(partial) + "-");
}

TEST_F(TransferCliTest, AFailedDownloadIsReportedWithItsReason) {
  devserver::Fault missing;
  missing.status = 404;
  emulator_.SetFault("/d/", missing, devserver::Host::kDownload);
  CliRun run = Run({"get", emulator_.DirectUrlOfFile("48200002"), "--dir", saveDir_});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.out, "失败\t")) << run.out;
  EXPECT_TRUE(Has(run.out, "服务器返回错误(404)!")) << run.out;
}

TEST_F(TransferCliTest, PutUploadsIntoTheFolderAndPrintsEachState) {
  const std::string a = dir_ / "a.txt";
  const std::string readme = dir_ / "readme";
  testutil::WriteBytes(a, "aaa");
  testutil::WriteBytes(readme, "text");
  CliRun run = Run({"put", a});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "未登录")) << run.err;

  LogIn();
  run = Run({"put", a, readme, dir_ / "missing.txt", "--folder", "5100001"});
  EXPECT_EQ(run.code, 1);  // one file could not be added
  EXPECT_TRUE(Has(run.err, "missing.txt：文件不存在")) << run.err;
  auto stored = emulator_.FindFileByName("readme.*.ke");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->folderId, "5100001");
  // Each row's state, and the id of every file the service took.
  auto storedA = emulator_.FindFileByName("a.txt");
  ASSERT_TRUE(storedA.has_value());
  EXPECT_EQ(run.out,
            "a.txt\t上传成功\t" + storedA->id + "\nreadme\t上传成功\t" + stored->id + "\n");

  run = Run({"put", a, "--folder", "999999"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "a.txt\t文件夹不存在。\n");
}

TEST_F(TransferCliTest, QueueWorksOnTheSavedListsOfTheConfiguration) {
  const std::string dl = core::Utf8ToGbk(saveDir_ + "/");
  ASSERT_TRUE(platform::EnsureDirectory(dl));
  DownloadList downloads(DownloadListName());
  DownloadList completed(CompletedListName());
  downloads.AppendNumbered(WaitingDownload("small.bin", "1 KB", "", "", dl, emulator_.DirectUrlOfFile("48200002")));
  completed.AppendNumbered(DownloadItemOfCells({"", "old.bin", "1 KB", "100%", "", "", dl, "http://x/"}));
  ASSERT_TRUE(SaveList(downloads));
  ASSERT_TRUE(SaveList(completed));

  CliRun run = Run({"queue", "list"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "下载列表1\n1\tsmall.bin\t1 KB\t等待下载\t" + saveDir_ +
                         "/small.bin\n下载完成1\n1\told.bin\t1 KB\t100%\t" + saveDir_ +
                         "/old.bin\n");

  run = Run({"queue", "start"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Sha("small.bin"), Expected("48200002", 300000));
  DownloadList downloadsAfter(DownloadListName());
  DownloadList completedAfter(CompletedListName());
  EXPECT_EQ(LoadList(downloadsAfter), 0);
  EXPECT_EQ(LoadList(completedAfter), 2);
  EXPECT_EQ(testutil::CellOf(completedAfter, 0, DownloadColumn::kFileName), "small.bin");
  EXPECT_EQ(testutil::CellOf(completedAfter, 0, DownloadColumn::kProgress), "100%");

  run = Run({"queue", "clear"});
  ASSERT_EQ(run.code, 0) << run.err;
  DownloadList cleared(CompletedListName());
  EXPECT_EQ(LoadList(cleared), 0);
  EXPECT_TRUE(platform::FileExists(dl + "small.bin"));  // files are kept

  EXPECT_EQ(Run({"queue", "bogus"}).code, 2);
}

// Where a download lands without --dir: the working directory, as wget and curl -O save, for
// every way of naming it (a disk file, share text on stdin, a disk folder's tree) and for a row
// of the saved list that names no folder or a folder that is gone. The window's fixed download
// folder of the shared configuration is not used by any of them.
class DownloadFolderCliTest : public TransferCliTest {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100002","name":"文档","files":[{"id":"48200004","name":"tree.bin","size":1000}]}])",
        R"([{"id":"48200002","name":"small.bin","size":300000}])");
  }
};

TEST_F(DownloadFolderCliTest, WithoutDirEveryDownloadLandsInTheWorkingDirectory) {
  LogIn();
  const std::string fixed = dir_ / "fixed";
  ASSERT_TRUE(platform::EnsureDirectory(fixed));
  ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "选择框_固定下载储存位置"_gbk, "真"_gbk));
  ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "编辑框_固定下载储存位置"_gbk, fixed + "/"));

  enum class Way { kArguments, kQueueRow };
  struct Case {
    const char* what;
    Way way;
    std::vector<std::string> args;  // kArguments: the command; kQueueRow: the row's folder
    std::string input;
    const char* file;  // where it lands, below the working directory
    const char* id;
    std::uint64_t size;
  };
  const std::string link = emulator_.ShareUrlOfFile("48200002");
  const std::vector<Case> cases = {
      {"a disk file", Way::kArguments, {"get", "48200002"}, "", "small.bin", "48200002", 300000},
      {"share text on stdin", Way::kArguments, {"get", "-"}, link + "\n", "small.bin", "48200002",
       300000},
      {"a disk folder's tree", Way::kArguments, {"get", "--recursive", "5100002"}, "",
       "文档/tree.bin", "48200004", 1000},
      {"a saved row without a folder", Way::kQueueRow, {""}, "", "small.bin", "48200002", 300000},
      {"a saved row whose folder is gone", Way::kQueueRow, {dir_ / "gone/"}, "", "small.bin",
       "48200002", 300000},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string here = dir_ / ("here" + std::to_string(++number));
    ASSERT_TRUE(platform::EnsureDirectory(here));
    childWorkingDir_ = here;
    CliRun run;
    if (c.way == Way::kArguments) {
      run = Run(c.args, c.input);
    } else {
      DownloadList downloads(DownloadListName());
      downloads.AppendNumbered(WaitingDownload("small.bin", "292.9 K", link, "", c.args[0], ""));
      ASSERT_TRUE(SaveList(downloads));
      run = Run({"queue", "start"});
    }
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(testutil::Sha256OfFile(here + "/" + c.file), Expected(c.id, c.size));
    EXPECT_TRUE(std::filesystem::is_empty(fixed));
  }
}

}  // namespace
}  // namespace qitong::transfer

// Whole folders with the built `qitong` program against the emulator: `get --recursive` of a tree
// three levels deep (a folder of more than one listing page, names that must be made safe),
// byte-exact, a second run that fetches nothing, an interrupted run that resumes; `put
// --recursive` into a disk folder where part of the tree exists.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::CliRun;
using testutil::Has;

// 第二层 holds more files than one page of the disk listing (18).
constexpr int kTreePageFiles = 20;
constexpr std::int64_t kTreeBigSize = 3000000;

std::string PageFileId(int i) { return std::to_string(48300100 + i); }
std::string PageFileName(int i) { return (i < 10 ? "p0" : "p") + std::to_string(i) + ".bin"; }
std::int64_t PageFileSize(int i) { return 2000 + 100 * i; }

class TransferTreeTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    std::string pageFiles;
    for (int i = 1; i <= kTreePageFiles; ++i) {
      pageFiles += std::string(i > 1 ? "," : "") + R"({"id":")" + PageFileId(i) + R"(","name":")" +
                   PageFileName(i) + R"(","size":)" + std::to_string(PageFileSize(i)) + "}";
    }
    return testutil::DemoAccountFixture(
        R"([{"id":"5200001","name":"树","files":[{"id":"48300001","name":"top.txt","size":1000}],)"
        R"("folders":[)"
        R"({"id":"5200002","name":"第二层","files":[)" +
        pageFiles +
        R"(],"folders":[)"
        R"({"id":"5200003","name":"第三层","files":[)"
        R"({"id":"48300201","name":"大文件.bin","size":)" +
        std::to_string(kTreeBigSize) +
        "}]}]},"
        R"({"id":"5200004","name":"..","files":[{"id":"48300301","name":"a/b.txt","size":500},)"
        R"({"id":"48300302","name":"\u0001ctl.bin","size":600}]},)"
        R"({"id":"5200005","name":"名\u0001字","files":[{"id":"48300401","name":"..","size":700}]}]},)"
        R"({"id":"5300001","name":"上传","files":[],"folders":[)"
        R"({"id":"5300002","name":"up","files":[{"id":"48300501","name":"a.txt","content":"aaa"},)"
        R"({"id":"48300502","name":"notes.ini","content":"n"}],)"
        R"("folders":[{"id":"5300003","name":"sub","files":[]}]}]}])");
  }

  void SetUp() override {
    CliTestBase::SetUp();
    if (HasFatalFailure()) return;
    saveDir_ = dir_ / "dl";
    LogIn();
  }

  // Every file of the tree: its local path below saveDir_ and its expected SHA-256.
  std::map<std::string, std::string> ExpectedTree() const {
    std::map<std::string, std::string> files = {
        {"树/top.txt", devserver::GeneratedContentSha256("48300001", 1000)},
        {"树/第二层/第三层/大文件.bin",
         devserver::GeneratedContentSha256("48300201", kTreeBigSize)},
        {"树/未知文件/b.txt", devserver::GeneratedContentSha256("48300301", 500)},
        {"树/未知文件/ctl.bin", devserver::GeneratedContentSha256("48300302", 600)},
        {"树/名字/未知文件", devserver::GeneratedContentSha256("48300401", 700)},
    };
    for (int i = 1; i <= kTreePageFiles; ++i) {
      files["树/第二层/" + PageFileName(i)] =
          devserver::GeneratedContentSha256(PageFileId(i), PageFileSize(i));
    }
    return files;
  }

  void ExpectTreeIsByteExact() {
    for (const auto& [path, sha] : ExpectedTree()) {
      EXPECT_EQ(testutil::Sha256OfFile(saveDir_ + "/" + path), sha) << path;
    }
  }

  std::size_t Downloads() const {
    return emulator_.RequestsTo("/d/", devserver::Host::kDownload).size();
  }

  std::string saveDir_;
};

TEST_F(TransferTreeTest, GetRecursiveMirrorsTheTreeAndASecondRunFetchesNothing) {
  CliRun run = Run({"get", "--recursive", "5200001", "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectTreeIsByteExact();
  EXPECT_EQ(Downloads(), ExpectedTree().size());
  // The progress line names the folders and files found.
  EXPECT_TRUE(Has(run.err, "文件夹 5，文件 25")) << run.err;
  // Nothing but the tree: no ".." escaped the save folder, no partial file is left.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(saveDir_)) {
    if (entry.is_regular_file()) {
      found.push_back(std::filesystem::relative(entry.path(), saveDir_).string());
    }
  }
  EXPECT_EQ(found.size(), ExpectedTree().size());

  emulator_.ClearRequests();
  run = Run({"get", "--recursive", "5200001", "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Downloads(), 0u);
  EXPECT_TRUE(Has(run.out, "下载 0 个，本地已有 25 个")) << run.out;
  // Not even the file information was asked for.
  for (const std::string& body : DiskBodies())
    EXPECT_EQ(body.find("task=22"), std::string::npos) << body;
  ExpectTreeIsByteExact();
}

TEST_F(TransferTreeTest, AnInterruptedRunIsCompletedByTheNextOne) {
  devserver::Fault slow;
  slow.dripBytesPerSecond = 400000;
  // Only the big file is slow (direct addresses are "/d/<id>/<signature>").
  emulator_.SetFault("/d/48300201/", slow, devserver::Host::kDownload);
  const pid_t pid = Start({"get", "--recursive", "5200001", "--dir", saveDir_});
  // platform:: takes paths of the system (code page 936).
  const std::string part =
      core::Utf8ToGbk(testutil::PartialOf(saveDir_ + "/树/第二层/第三层/", "大文件.bin"));
  ASSERT_TRUE(testutil::WaitFor([&] { return platform::FileSize(part) > 0; }));
  ::kill(pid, SIGINT);
  CliRun run = Finish(pid);
  EXPECT_EQ(run.code, 130) << run.err;
  const std::int64_t partial = platform::FileSize(part);
  ASSERT_GT(partial, 0);
  ASSERT_LT(partial, kTreeBigSize);

  emulator_.ClearFaults();
  emulator_.ClearRequests();
  run = Run({"get", "--recursive", "5200001", "--dir", saveDir_});
  ASSERT_EQ(run.code, 0) << run.err;
  // Only what was missing came, and the big file was continued, not fetched again.
  const auto requests = emulator_.RequestsTo("/d/", devserver::Host::kDownload);
  EXPECT_LT(requests.size(), ExpectedTree().size());
  const auto big = emulator_.RequestsTo("/d/48300201/", devserver::Host::kDownload);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].Header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
  ExpectTreeIsByteExact();
}

TEST_F(TransferTreeTest, PutRecursiveReusesTheFoldersThatExistAndASecondRunChangesNothing) {
  const std::string local = dir_ / "up";
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"a.txt", "aaa"},
           {"b.txt", "bbbb"},
           // Sent, it would be "notes.ini.ke"; the disk's "notes.ini" is this file.
           {"notes.ini", "n"},
           {"sub/c.txt", "c"},
           {"sub/deep/d.txt", "dd"},
           {"sub/deep/empty.txt", ""}}) {
    ASSERT_TRUE(platform::EnsureDirectory(transfer::DirectoryOfPath(local + "/" + path)));
    ASSERT_TRUE(testutil::WriteBytes(local + "/" + path, bytes));
  }
  CliRun run = Run({"put", "--recursive", local, "--folder", "5300001"});
  // The empty file is refused with its reason; the rest goes up.
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "empty.txt：空文件")) << run.err;
  EXPECT_EQ(emulator_.Uploads().size(), 3u);

  // The disk tree: "up" and "sub" were used, one "deep" was made; a.txt stays single.
  const api::FolderContent up = client_.ReadFolder("5300002");
  std::vector<std::string> upFiles;
  for (const api::FileEntry& file : up.Files) upFiles.push_back(file.Name);
  std::sort(upFiles.begin(), upFiles.end());
  EXPECT_EQ(upFiles, (std::vector<std::string>{"a.txt", "b.txt", "notes.ini"}));
  ASSERT_EQ(up.Folders.size(), 1u);
  const api::FolderContent sub = client_.ReadFolder("5300003");
  ASSERT_EQ(sub.Folders.size(), 1u);
  EXPECT_EQ(sub.Folders[0].Name, "deep");
  ASSERT_EQ(sub.Files.size(), 1u);
  EXPECT_EQ(sub.Files[0].Name, "c.txt");
  const api::FolderContent deep = client_.ReadFolder(sub.Folders[0].Id);
  ASSERT_EQ(deep.Files.size(), 1u);
  EXPECT_EQ(deep.Files[0].Name, "d.txt");
  EXPECT_EQ(client_.ReadFolder("5300001").Folders.size(), 1u);

  run = Run({"put", "--recursive", local, "--folder", "5300001"});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(emulator_.Uploads().size(), 3u);
  EXPECT_TRUE(Has(run.out, "新建文件夹 0 个，已有文件夹 3 个；上传 0 个文件，网盘已有 5 个"))
      << run.out;
  EXPECT_EQ(client_.ReadFolder("5300003").Folders.size(), 1u);
}

}  // namespace
}  // namespace qitong::transfer

namespace qitong::transfer {
namespace {

// The partial files below `dir` now (a file under way has one from its start; its bytes are
// written in large blocks).
int PartialFiles(const std::string& dir) {
  int found = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && name.substr(name.size() - 7) == ".qtpart" && it->is_regular_file()) {
      ++found;
    }
  }
  return found;
}

// Killed while three files are under way at once, the next run completes every file byte-exact
// and asks for no file again that was whole before the kill.
TEST_F(TransferTreeTest, AKillWithThreeTasksRunningIsCompletedWithoutFetchingWholeFilesAgain) {
  devserver::Fault slow;
  slow.dripBytesPerSecond = 8000;
  emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
  const pid_t pid = Start({"get", "--recursive", "5200001", "--dir", saveDir_, "-j", "3"});
  const bool threeAtOnce =
      testutil::WaitFor([&] { return PartialFiles(saveDir_) >= 3; });
  ::kill(pid, SIGKILL);
  Finish(pid);
  ASSERT_TRUE(threeAtOnce);

  std::map<std::string, std::string> ids = {
      {"树/top.txt", "48300001"},          {"树/第二层/第三层/大文件.bin", "48300201"},
      {"树/未知文件/b.txt", "48300301"},   {"树/未知文件/ctl.bin", "48300302"},
      {"树/名字/未知文件", "48300401"},
  };
  for (int i = 1; i <= kTreePageFiles; ++i) ids["树/第二层/" + PageFileName(i)] = PageFileId(i);
  std::vector<std::string> wholeBefore;
  for (const auto& [path, sha] : ExpectedTree()) {
    if (testutil::Sha256OfFile(saveDir_ + "/" + path) == sha) wholeBefore.push_back(path);
  }

  emulator_.ClearFaults();
  emulator_.ClearRequests();
  CliRun run = Run({"get", "--recursive", "5200001", "--dir", saveDir_, "-j", "3"});
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectTreeIsByteExact();
  for (const std::string& path : wholeBefore) {
    EXPECT_TRUE(emulator_.RequestsTo("/d/" + ids[path] + "/", devserver::Host::kDownload).empty())
        << path;
  }
  EXPECT_EQ(PartialFiles(saveDir_), 0);
}

}  // namespace
}  // namespace qitong::transfer

// Whole folders against a hostile service and a hostile local folder, with the built `qitong`
// program and the emulator: each tree ends with every file in place byte-exact or named with the
// reason, nothing written outside the chosen folder or below a link, the exit code 0 only when
// every file arrived, and a second run that transfers nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/folder_tree.h"

namespace qitong::transfer {
namespace {

namespace fs = std::filesystem;
using core::literals::operator""_gbk;
using testutil::CliRun;
using testutil::Has;

constexpr int kDeepLevels = 70;

std::string FileJson(const std::string& id, const std::string& name, int size,
                     const std::string& shareCode = {}) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","size":)" + std::to_string(size) +
         (shareCode.empty() ? std::string() : R"(,"share_code":")" + shareCode + "\"") + "}";
}

constexpr int kLongLevels = 22;

// A chain of kLongLevels folders with names of 200 bytes, one file in each: its deep end lies
// past the longest path.
std::string LongChainJson(int level) {
  if (level > kLongLevels) return "[]";
  const std::string n = std::to_string(level);
  return R"([{"id":")" + std::to_string(5700000 + level) + R"(","name":")" +
         std::string(200, 'a' + static_cast<char>(level % 26)) + R"(","files":[)" +
         FileJson(std::to_string(48700000 + level), "l" + n + ".bin", 100) + R"(],"folders":)" +
         LongChainJson(level + 1) + "}]";
}

// A chain of kDeepLevels folders, one file in each.
std::string DeepChainJson(int level) {
  if (level > kDeepLevels) return "[]";
  const std::string n = std::to_string(level);
  return R"([{"id":")" + std::to_string(5600000 + level) + R"(","name":"d)" + n + R"(","files":[)" +
         FileJson(std::to_string(48600000 + level), "f" + n + ".bin", 100) + R"(],"folders":)" +
         DeepChainJson(level + 1) + "}]";
}

// Every regular file below `root`, relative, with its SHA-256; links are not followed.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_symlink()) continue;
    if (it->is_regular_file()) {
      files[fs::relative(it->path(), root).string()] = testutil::Sha256OfFile(it->path().string());
    }
  }
  return files;
}

std::string Generated(const std::string& id, int size) {
  return devserver::GeneratedContentSha256(id, size);
}

class HostileTreeTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        "["
        // Share codes that differ by case alone, and one that begins another.
        R"({"id":"5500001","name":"大小写","files":[)" +
        FileJson("48500001", "c1.bin", 101, "iCASE9") + "," +
        FileJson("48500002", "c2.bin", 102, "icase9") + "," +
        FileJson("48500003", "x1.bin", 103, "iXyz1") + "," +
        FileJson("48500004", "x2.bin", 104, "iXyz12") +
        "]},"
        // A folder whose local place is taken by a file, or by a link to elsewhere.
        R"({"id":"5500010","name":"挡住","files":[)" +
        FileJson("48500011", "t.bin", 111) +
        R"(],"folders":[{"id":"5500011","name":"子","files":[)" +
        FileJson("48500012", "f.bin", 112) +
        R"(],"folders":[{"id":"5500012","name":"孙","files":[)" +
        FileJson("48500013", "g.bin", 113) +
        "]}]}]},"
        // Deeper than a walk goes.
        R"({"id":"5500020","name":"深","folders":)" +
        DeepChainJson(1) +
        "},"
        // Past the longest path.
        R"({"id":"5500050","name":"长","folders":)" +
        LongChainJson(1) +
        "},"
        // A zero byte on the folder page, before other folders.
        R"({"id":"5500030","name":"零","folders":[)"
        R"({"id":"5500031","name":"a\u0000b","files":[)" +
        FileJson("48500031", "z1.bin", 131) + R"(]},{"id":"5500032","name":"c","files":[)" +
        FileJson("48500032", "z2.bin", 132) +
        "]}]},"
        // Names that come out the same on disk; listed out of id order.
        R"({"id":"5500040","name":"同名","files":[)" +
        FileJson("48500043", "\\u0001b.bin", 143) + "," + FileJson("48500041", "a/b.bin", 141) +
        "," + FileJson("48500042", "b.bin", 142) + "," + FileJson("48500044", "b (2).bin", 144) +
        "]}"
        "]");
  }

  void SetUp() override {
    CliTestBase::SetUp();
    if (HasFatalFailure()) return;
    saveDir_ = dir_ / "dl";
    outside_ = dir_ / "outside";
    ASSERT_TRUE(fs::create_directories(saveDir_));
    ASSERT_TRUE(fs::create_directories(outside_));
    LogIn();
  }

  std::size_t Downloads() const {
    return emulator_.RequestsTo("/d/", devserver::Host::kDownload).size();
  }

  std::string saveDir_;
  std::string outside_;
};

TEST_F(HostileTreeTest, EveryFileArrivesOrIsNamedAndASecondRunFetchesNothing) {
  std::map<std::string, std::string> deep;
  for (int level = 1; level <= kDeepLevels; ++level) {
    std::string path = "深/";
    for (int up = 1; up <= level; ++up) path += "d" + std::to_string(up) + "/";
    // The walk lists the chosen folder and 64 levels below it.
    if (level <= kMaxTreeDepth) {
      deep[path + "f" + std::to_string(level) + ".bin"] =
          Generated(std::to_string(48600000 + level), 100);
    }
  }
  struct Case {
    std::string name;
    std::string folderId;
    std::function<void()> prepare;               // the local folder before the first run
    std::map<std::string, std::string> arrives;  // below saveDir_: path -> SHA-256
    std::vector<std::string> named;              // texts of the run's output
    int code;
  };
  const std::vector<Case> cases = {
      {"share codes compared whole",
       "5500001",
       {},
       {{"大小写/c1.bin", Generated("48500001", 101)},
        {"大小写/c2.bin", Generated("48500002", 102)},
        {"大小写/x1.bin", Generated("48500003", 103)},
        {"大小写/x2.bin", Generated("48500004", 104)}},
       {},
       0},
      {"a file where a folder goes",
       "5500010",
       [this] { ASSERT_TRUE(testutil::WriteBytes(saveDir_ + "/挡住/子", "mine")); },
       {{"挡住/t.bin", Generated("48500011", 111)}, {"挡住/子", testutil::Sha256OfBytes("mine")}},
       {"f.bin：无法建立本地文件夹 挡住/子/：同名的本地文件不是文件夹",
        "g.bin：无法建立本地文件夹 挡住/子/", "无法加入 2 个"},
       1},
      {"a link where a folder goes",
       "5500010",
       [this] { fs::create_directory_symlink(outside_, saveDir_ + "/挡住/子"); },
       {{"挡住/t.bin", Generated("48500011", 111)}},
       {"f.bin：无法建立本地文件夹 挡住/子/：同名的符号链接不是文件夹", "无法加入 2 个"},
       1},
      {"deeper than the walk", "5500020", {}, deep, {"文件夹超过 64 层，没有列出：深/d1/"}, 1},
      {"a zero byte on the folder page",
       "5500030",
       {},
       {{"零/a b/z1.bin", Generated("48500031", 131)}, {"零/c/z2.bin", Generated("48500032", 132)}},
       {},
       0},
      {"names alike on disk",
       "5500040",
       {},
       {{"同名/b.bin", Generated("48500041", 141)},
        {"同名/b (2).bin", Generated("48500044", 144)},
        {"同名/b (3).bin", Generated("48500042", 142)},
        {"同名/b (4).bin", Generated("48500043", 143)}},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(saveDir_);
    fs::create_directories(saveDir_);
    if (c.prepare) {
      fs::create_directories(saveDir_ + "/挡住");
      c.prepare();
    }
    const std::map<std::string, std::string> defaultBefore =
        FilesBelow(core::RunDir() + "download");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      emulator_.ClearRequests();
      const CliRun result = Run({"get", "--recursive", c.folderId, "--dir", saveDir_});
      EXPECT_EQ(result.code, c.code) << result.out << result.err;
      EXPECT_EQ(FilesBelow(saveDir_), c.arrives) << result.out << result.err;
      for (const std::string& text : c.named) {
        EXPECT_TRUE(Has(result.out + result.err, text)) << text << "\n" << result.out << result.err;
      }
      if (run == 2) EXPECT_EQ(Downloads(), 0u) << result.out;
    }
    // Nothing went elsewhere: not behind the link, not into the default folder.
    EXPECT_TRUE(FilesBelow(outside_).empty());
    EXPECT_EQ(FilesBelow(core::RunDir() + "download"), defaultBefore);
  }
}

// Each file of a tree that reaches past the longest path arrives or is named, and nothing is cut
// short or written elsewhere.
TEST_F(HostileTreeTest, AFolderPastTheLongestPathIsNamed) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    emulator_.ClearRequests();
    const CliRun result = Run({"get", "--recursive", "5500050", "--dir", saveDir_});
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    std::string path = "长/";
    int arrived = 0;
    for (int level = 1; level <= kLongLevels; ++level) {
      path += std::string(200, 'a' + static_cast<char>(level % 26)) + "/";
      const std::string name = "l" + std::to_string(level) + ".bin";
      const std::string sha = testutil::Sha256OfFile(saveDir_ + "/" + path + name);
      if (!sha.empty()) {
        EXPECT_EQ(sha, Generated(std::to_string(48700000 + level), 100)) << level;
        ++arrived;
      } else {
        EXPECT_TRUE(Has(result.err, "/" + name + "：无法建立本地文件夹 ")) << level << result.err;
        EXPECT_TRUE(Has(result.err, "：本地路径过长")) << result.err;
      }
    }
    // The top of the chain arrives; its deep end does not.
    EXPECT_GE(arrived, 10);
    EXPECT_LT(arrived, kLongLevels);
    if (run == 2) EXPECT_EQ(Downloads(), 0u);
  }
}

TEST_F(HostileTreeTest, AFileThatCannotBeQueuedMakesTheRunFail) {
  devserver::Fault broken;
  broken.status = 500;
  broken.bodyPrefix = "task=22&";
  broken.remaining = 1;
  emulator_.SetFault("/doupload.php", broken, devserver::Host::kAccount);
  CliRun run = Run({"get", "--recursive", "5500001", "--dir", saveDir_});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "下载 3 个")) << run.out;
  EXPECT_TRUE(Has(run.out, "无法加入 1 个")) << run.out;
  // The file is named with what the service did.
  EXPECT_TRUE(Has(run.err, ".bin：服务的答复无法识别（HTTP 500）")) << run.err;

  run = Run({"get", "--recursive", "5500001", "--dir", saveDir_});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "下载 1 个，本地已有 3 个")) << run.out;
}

TEST_F(HostileTreeTest, AShareLinkIsNoFolderId) {
  const CliRun run =
      Run({"get", "--recursive", emulator_.ShareUrlOfFile("48500001"), "--dir", saveDir_});
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "FOLDER_ID")) << run.err;
  EXPECT_TRUE(emulator_.RequestsTo("/mydisk.php", devserver::Host::kAccount).empty());
}

// A service that gives new folder ids at every page: the walk stops at its bound and says where.
TEST_F(HostileTreeTest, AWalkThatNeverEndsStopsAtItsBoundAndSaysSo) {
  devserver::Fault grow;
  grow.growFolders = 2;
  emulator_.SetFault("/mydisk.php", grow, devserver::Host::kAccount);
  DiskTree tree;
  TreeBounds bounds;
  bounds.MaxFolders = 30;
  ListDiskTree(client_, "5500001", "大小写/"_gbk, tree, {}, bounds);
  EXPECT_EQ(tree.SubDirs.size(), 30u);
  ASSERT_EQ(tree.LeftOut.size(), 1u);
  EXPECT_NE(tree.LeftOut[0].find("文件夹超过 30 个"_gbk), std::string::npos)
      << core::GbkToUtf8(tree.LeftOut[0]);
  ASSERT_TRUE(tree.Short.has_value());
}

// The local side of an upload: what it holds, beside the folder that is uploaded.
class HostileUploadTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  void SetUp() override {
    CliTestBase::SetUp();
    if (HasFatalFailure()) return;
    // Permissions hold for root only without the capabilities that override them.
    if (::geteuid() == 0) {
      wrapper_ = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    outside_ = dir_ / "outside";
    ASSERT_TRUE(fs::create_directories(outside_));
    ASSERT_TRUE(testutil::WriteBytes(outside_ + "/secret", "secret bytes"));
    LogIn();
  }

  // The names of the disk files received, each with its content.
  std::map<std::string, std::string> Received() const {
    std::map<std::string, std::string> files;
    for (const devserver::ReceivedUpload& upload : emulator_.Uploads()) {
      if (!upload.accepted) continue;
      const std::optional<devserver::FileView> file = emulator_.FindFile(upload.fileId);
      if (file) files[file->name] = emulator_.FileContent(file->id);
    }
    return files;
  }

  std::string outside_;
};

// Makes `levels` nested folders named `name` below `dir` (past PATH_MAX too), with a file in the
// last; by descriptors, as no path reaches that far.
void MakeDeepLocalTree(const std::string& dir, int levels, const std::string& name) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "far.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "far", 3), 3);
  ::close(file);
  ::close(fd);
}

TEST_F(HostileUploadTest, EveryFileGoesUpOrIsNamedAndASecondRunSendsNothing) {
  struct Case {
    std::string name;
    std::function<void(const std::string& local)> prepare;  // beside local/ok_<case>.txt
    std::map<std::string, std::string> received;            // besides the ok file
    std::vector<std::string> named;
    int code;
  };
  const std::vector<Case> cases = {
      {"an unreadable folder",
       [](const std::string& local) {
         fs::create_directories(local + "/shut");
         testutil::WriteBytes(local + "/shut/in.txt", "in");
         ::chmod((local + "/shut").c_str(), 0);
       },
       {},
       {"shut/：无法读取文件夹（没有读取权限）", "跳过 1 个"},
       1},
      {"a folder past the longest path",
       [](const std::string& local) { MakeDeepLocalTree(local, 40, std::string(120, 'L')); },
       {},
       {"：无法读取文件夹（路径过长）"},
       1},
      {"an unreadable file",
       [](const std::string& local) {
         testutil::WriteBytes(local + "/locked.txt", "locked");
         ::chmod((local + "/locked.txt").c_str(), 0);
       },
       {},
       {"locked.txt：无法读取文件（没有读取权限）"},
       1},
      {"a name with CR LF",
       [](const std::string& local) { testutil::WriteBytes(local + "/a\r\nb.txt", "crlf"); },
       {{"a%0D%0Ab.txt", "crlf"}},
       {},
       0},
      {"links out of the tree and into it",
       [this](const std::string& local) {
         fs::create_symlink(outside_ + "/secret", local + "/key");
         fs::create_directory_symlink(outside_, local + "/away");
         testutil::WriteBytes(local + "/real.txt", "real");
         fs::create_symlink("real.txt", local + "/alias.txt");
       },
       {{"real.txt", "real"}, {"alias.txt", "real"}},
       {"key：符号链接指向文件夹之外", "away：符号链接指向文件夹之外"},
       1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string local = dir_ / ("up" + std::to_string(++index));
    fs::create_directories(local);
    const std::string ok = "ok_" + std::to_string(index) + ".txt";
    testutil::WriteBytes(local + "/" + ok, "ok");
    c.prepare(local);
    std::map<std::string, std::string> expected = Received();
    expected[ok] = "ok";
    for (const auto& [name, bytes] : c.received) expected[name] = bytes;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::size_t before = emulator_.Uploads().size();
      const CliRun result = Run({"put", "--recursive", local});
      EXPECT_EQ(result.code, c.code) << result.out << result.err;
      for (const std::string& text : c.named) {
        EXPECT_TRUE(Has(result.out + result.err, text)) << text << "\n" << result.out << result.err;
      }
      EXPECT_EQ(Received(), expected);
      if (run == 2) EXPECT_EQ(emulator_.Uploads().size(), before) << result.out;
    }
    // No empty disk folder stands for what could not be read.
    EXPECT_FALSE(emulator_.FindFolderByName("shut").has_value());
  }
}

TEST_F(HostileUploadTest, AnUploadWithoutAServiceSaysItCannotConnect) {
  const std::string file = dir_ / "a.txt";
  testutil::WriteBytes(file, "aaa");
  const std::string local = dir_ / "tree";
  fs::create_directories(local);
  testutil::WriteBytes(local + "/b.txt", "bbb");
  emulator_.Stop();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", file}, {"put", "--recursive", local}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 3) << run.out << run.err;
    EXPECT_TRUE(Has(run.out + run.err, "无法连接服务（连接被拒绝）")) << run.out << run.err;
  }
}

}  // namespace
}  // namespace qitong::transfer

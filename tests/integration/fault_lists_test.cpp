// The saved lists in their files beside the configuration, under processes killed while saving
// and under two programs saving at once: a list file is always the old or the new list whole, the
// other list's file stays as it was, and rows that two programs add at once all survive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "tests/integration/transfer_test_support.h"
#include "tests/unit/scratch_dir.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

// The configuration (and so the lists beside it) in a scratch directory for one test.
class ListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    core::SetConfigFileOverride(dir_ / "config");
  }
  void TearDown() override { core::SetConfigFileOverride(""); }
  static std::string FileOf(const std::string& listName) {
    return platform::ToNativePath(ListFile(listName));
  }
  testutil::ScratchDir dir_;
};

DownloadItem DoneRow(const std::string& name) {
  DownloadItem item = WaitingDownload(name, "", "https://s.example/i" + name, "", "/tmp/dl/", "");
  item.State = ItemState::kDone;
  item.TotalBytes = item.ReceivedBytes = 4096;
  return item;
}

// Generation `n` of the completed list: its rows tell a list cut or mixed from two saves from
// every whole one (their number and every name depend on n).
std::vector<DownloadItem> Generation(long n) {
  std::vector<DownloadItem> rows;
  const int count = 1500 + static_cast<int>(n % 7) * 100;
  for (int i = 0; i < count; ++i) {
    rows.push_back(DoneRow("g" + std::to_string(n) + "-" + std::to_string(i) + ".bin"));
  }
  return rows;
}

// The generation the saved completed list is, whole; -1 when it is none.
long GenerationOfSaved() {
  DownloadList loaded(CompletedListName());
  LoadList(loaded);
  const std::vector<DownloadItem> items = loaded.Items();
  if (items.empty()) return -1;
  const std::string& first = items.front().FileName;
  const long n = std::stol(first.substr(1, first.find('-') - 1));
  const std::vector<DownloadItem> expected = Generation(n);
  if (items.size() != expected.size()) return -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (DownloadCells(items[i]) != DownloadCells(expected[i])) return -1;
  }
  return n;
}

TEST_F(ListFilesTest, AKillWhileSavingLeavesTheOldOrTheNewListWholeAndTheOtherListAsItWas) {
  DownloadList downloads(DownloadListName());
  downloads.AppendNumbered(WaitingDownload("queued.bin", "1 M", "https://s.example/iq", "", "/d/", ""));
  DownloadList completed(CompletedListName());
  completed.AppendAll(Generation(0));
  ASSERT_TRUE(SaveTransferLists(downloads, completed));
  const std::string downloadsBytes = testutil::ReadBytes(FileOf(DownloadListName()));
  ASSERT_FALSE(downloadsBytes.empty());

  constexpr int kRounds = 40;
  int changed = 0;
  long previous = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The writer, like `qitong queue start` or the window's autosave, saves both lists again
      // and again while only the completed list changes.
      for (long n = round * 100000L + 1; n < round * 100000L + 100000; ++n) {
        completed.Reset(Generation(n));
        SaveTransferLists(downloads, completed);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 150000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const long n = GenerationOfSaved();
    ASSERT_GE(n, 0) << "round " << round << ": the completed list is cut or mixed";
    ASSERT_TRUE(n == previous || n > round * 100000L) << "round " << round;
    ASSERT_EQ(testutil::ReadBytes(FileOf(DownloadListName())), downloadsBytes)
        << "round " << round << ": the download list was rewritten";
    if (n != previous) ++changed;
    previous = n;
  }
  EXPECT_GT(changed, 0);  // kills landed after whole saves too, so both sides were seen
  // The configuration was never written: the lists do not live there.
  EXPECT_FALSE(platform::FileExists(core::ConfigFile()));
}

// The window program and `qitong queue start` (or two command-line runs) each add rows to the
// same list and save after every row. A save writes the whole list; without rereading the file
// under a lock the processes share, each would write back its own rows only and drop the other's.
TEST_F(ListFilesTest, TwoProgramsSavingOneListAtOnceLoseNoRow) {
  constexpr int kWriters = 2;
  constexpr int kRows = 60;
  auto nameOf = [](int writer, int i) {
    return "w" + std::to_string(writer) + "-" + std::to_string(i) + ".bin";
  };
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t writers[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      ::close(start[1]);
      char byte = 0;
      (void)::read(start[0], &byte, 1);
      DownloadList list(CompletedListName());
      LoadList(list);
      int failed = 0;
      for (int i = 0; i < kRows; ++i) {
        list.AppendNumbered(DoneRow(nameOf(w, i)));
        if (!SaveList(list)) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }

  DownloadList loaded(CompletedListName());
  LoadList(loaded);
  std::set<std::string> names;
  for (const DownloadItem& item : loaded.Items()) names.insert(item.FileName);
  std::vector<std::string> lost;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kRows; ++i) {
      if (names.count(nameOf(w, i)) == 0) lost.push_back(nameOf(w, i));
    }
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " rows lost, the first " << lost.front();
  EXPECT_EQ(loaded.Count(), kWriters * kRows);  // and none twice
}

}  // namespace
}  // namespace qitong::transfer

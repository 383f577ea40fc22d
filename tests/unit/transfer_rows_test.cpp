// Transfer list rows: the guarded store and its notifications, local file names, the ".ke" rule
// and the requeue of a completed row.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "transfer/download_queue.h"
#include "transfer/download_row.h"
#include "transfer/local_paths.h"
#include "transfer/row_list.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

// Keeps a mirror of a list from its notifications alone, as the GUI's model does.
class Mirror : public RowListObserver {
 public:
  void RowInserted(int index, const ListRow& row) override {
    rows.insert(rows.begin() + index, row);
  }
  void RowRemoved(int index, std::uint64_t id) override {
    ASSERT_EQ(rows[static_cast<std::size_t>(index)].Id, id);
    rows.erase(rows.begin() + index);
  }
  void CellChanged(int index, std::uint64_t id, int column, const std::string& text) override {
    ASSERT_EQ(rows[static_cast<std::size_t>(index)].Id, id);
    rows[static_cast<std::size_t>(index)].Cells[static_cast<std::size_t>(column)] = text;
  }
  void RowsReset(const std::vector<ListRow>& all) override { rows = all; }
  std::vector<ListRow> rows;
};

std::vector<std::string> Cells(const std::string& name, const std::string& link) {
  return DownloadRowCells(name, "1 KB", WaitingDownloadText(), link, "", "/tmp/", "");
}

TEST(RowList, NotificationsKeepAMirrorEqualToTheStore) {
  RowList list(DownloadListName(), DownloadColumn::kCount);
  Mirror mirror;
  list.AddObserver(&mirror);
  std::uint64_t a = list.AppendNumbered(Cells("a", "https://s/ia"));
  list.AppendNumbered(Cells("b", "https://s/ib"));
  list.Insert(0, Cells("c", "https://s/ic"));
  list.SetCellById(a, DownloadColumn::kProgress, "50%");
  list.RemoveAt(2);
  list.AppendRows({Cells("d", ""), {"x", "too", "few"}});
  list.Renumber();
  list.RemoveById(a);
  std::vector<ListRow> rows = list.Rows();
  ASSERT_EQ(mirror.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(mirror.rows[i].Id, rows[i].Id);
    EXPECT_EQ(mirror.rows[i].Cells, rows[i].Cells);
  }
  EXPECT_EQ(list.CellAt(0, DownloadColumn::kSerial), "1");
  EXPECT_EQ(list.RowAt(2)->Cells.size(), 8u);  // short rows are padded
  EXPECT_FALSE(list.RemoveById(a));            // gone already
  EXPECT_FALSE(list.SetCell(9, 0, "x"));
  list.RemoveObserver(&mirror);
}

TEST(RowList, AppendNumberedCountsTheRowsAtTheMomentOfTheAppend) {
  RowList list(DownloadListName(), DownloadColumn::kCount);
  list.AppendNumbered(Cells("a", ""));
  list.AppendNumbered(Cells("b", ""));
  list.RemoveAt(0);
  list.AppendNumbered(Cells("c", ""));
  EXPECT_EQ(list.CellAt(0, 0), "2");  // the download list is not renumbered
  EXPECT_EQ(list.CellAt(1, 0), "2");
}

TEST(RowList, FindRowContainingIsASubstringSearchOnWholeCharacters) {
  RowList list(DownloadListName(), DownloadColumn::kCount);
  list.Append(Cells("a", "https://S.example/iABC"));
  list.Append(Cells("b", "https://s.example/ixyz"));
  list.Append(Cells("c", "\xB0\x41z"));  // trail byte 0x41 is "A"
  EXPECT_EQ(list.FindRowContaining(DownloadColumn::kShareLink, "s.example/iabc", true), 0);
  EXPECT_EQ(list.FindRowContaining(DownloadColumn::kShareLink, "s.example/iabc", false), -1);
  EXPECT_EQ(list.FindRowContaining(DownloadColumn::kShareLink, "ixyz", false), 1);
  EXPECT_EQ(list.FindRowContaining(DownloadColumn::kShareLink, "Az", false), -1);
  EXPECT_EQ(list.FindRowContaining(DownloadColumn::kShareLink, "nothing", true), -1);
  EXPECT_EQ(
      list.InsertUnlessContaining(0, DownloadColumn::kShareLink, "IXYZ", true, Cells("d", "")), 0u);
  EXPECT_NE(list.InsertUnlessContaining(0, DownloadColumn::kShareLink, "new", true, Cells("d", "")),
            0u);
}

TEST(RowList, ConcurrentChangesFromTwoThreadsStayConsistent) {
  RowList list(DownloadListName(), DownloadColumn::kCount);
  Mirror mirror;
  list.AddObserver(&mirror);
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      std::uint64_t id = list.Append(Cells("w", ""));
      list.SetCellById(id, DownloadColumn::kProgress, std::to_string(i));
      list.RemoveById(id);
    }
  });
  for (int i = 0; i < 2000; ++i) list.AppendNumbered(Cells("u", ""));
  worker.join();
  EXPECT_EQ(list.Count(), 2000);
  EXPECT_EQ(mirror.rows.size(), 2000u);
  list.RemoveObserver(&mirror);
}

TEST(LocalFile, OnlyTheLastComponentOfTheNameCounts) {
  struct Case {
    std::string dir;
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"/dl/", "a.zip", "/dl/a.zip"},
      {"/dl", "a.zip", "/dl/a.zip"},  // typed by hand without the final separator
      {"/dl/", "../../etc/passwd", "/dl/passwd"},
      {"/dl/", "..\\..\\x.txt", "/dl/x.txt"},
      {"/dl/", "sub/", "/dl/未知文件"_gbk},
      {"/dl/", "..", "/dl/未知文件"_gbk},
      {"/dl/", ".", "/dl/未知文件"_gbk},
      {"/dl/", "", "/dl/未知文件"_gbk},
      {"/dl/", "a\tb\r\n.txt\x7F", "/dl/ab.txt"},
      // 0x5C as the second byte of a character is no separator ("乗" is 81 5C).
      {"/dl/", "乗.txt"_gbk, "/dl/乗.txt"_gbk},
      {"/dl/", "x/乗\\y.txt"_gbk, "/dl/y.txt"},
      {"/dl/", "name\x81", "/dl/name"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalFileOf(c.dir, c.name), c.path) << c.name;
}

TEST(PathHelpers, SplitPathsAtTheLastSeparator) {
  EXPECT_EQ(DirectoryOfPath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(DirectoryOfPath("c.txt"), "");
  EXPECT_EQ(DirectoryOfPath("/"), "/");
  EXPECT_EQ(FileNameOfPath("/a/b/c.tar.gz", true), "c.tar.gz");
  EXPECT_EQ(FileNameOfPath("/a/b/c.tar.gz", false), "c.tar");
  EXPECT_EQ(FileNameOfPath("/a/b/", true), "");
  EXPECT_EQ(FileNameOfPath("plain", false), "plain");
  EXPECT_EQ(WithTrailingSlash("/x"), "/x/");
  EXPECT_EQ(WithTrailingSlash("/x/"), "/x/");
  EXPECT_EQ(WithTrailingSlash(""), "");
}

TEST(SmartKeName, RemovesTheUploadEndingsOnlyWhenOn) {
  struct Case {
    const char* listed;
    const char* on;
  };
  const Case cases[] = {
      {"report.pdf.ke", "report.pdf"}, {"notes.*.ke", "notes"}, {"archive.ke", "archive.ke"},
      {"plain.zip", "plain.zip"},      {"a.KE", "a.KE"},        {".ke", ".ke"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmartKeName(c.listed, true), c.on) << c.listed;
    EXPECT_EQ(SmartKeName(c.listed, false), c.listed) << c.listed;
  }
}

class TabCountUi : public TransferUi {
 public:
  void SetTabCount(int page, const std::string& word, int count) override {
    tabs.push_back(std::to_string(page) + word + std::to_string(count));
  }
  void PlaySound(SoundId) override { ++sounds; }
  std::vector<std::string> tabs;
  int sounds = 0;
};

TEST(RequeueCompleted, AppendsACopyEvenWhenTheLinkIsAlreadyWaiting) {
  RowList completed(CompletedListName(), DownloadColumn::kCount);
  RowList downloads(DownloadListName(), DownloadColumn::kCount);
  completed.AppendNumbered(
      DownloadRowCells("a.zip", "1 MB", "100%", "https://s/ia", "pw", "/dl/", "http://d/a"));
  downloads.AppendNumbered(Cells("a.zip", "https://s/ia"));
  TabCountUi ui;
  EXPECT_TRUE(RequeueCompleted(0, completed, downloads, ui));
  EXPECT_FALSE(RequeueCompleted(5, completed, downloads, ui));
  ASSERT_EQ(downloads.Count(), 2);
  EXPECT_EQ(downloads.RowAt(1)->Cells,
            (std::vector<std::string>{"2", "a.zip", "1 MB", "等待下载"_gbk, "https://s/ia", "pw",
                                      "/dl/", "http://d/a"}));
  EXPECT_EQ(completed.Count(), 1);
  EXPECT_EQ(ui.tabs, (std::vector<std::string>{"1" + "下载列表"_gbk + "2"}));
  EXPECT_EQ(ui.sounds, 0);
}

}  // namespace
}  // namespace qitong::transfer

// Transfer lists: the guarded store of items and its notifications, local file names, the ".ke"
// rule and the requeue of a completed item.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "transfer/download_queue.h"
#include "transfer/item_list.h"
#include "transfer/local_paths.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

// Keeps a mirror of a list from its notifications alone, as the GUI's model does.
class Mirror : public ItemListObserver<DownloadItem> {
 public:
  // The index is the item's place after the insertion, so an index equal to the current size
  // appends.
  void ItemInserted(int index, const DownloadItem& item) override {
    items.insert(items.begin() + index, item);
  }
  // The id is compared before the erase because a wrong index would otherwise silently drop a
  // neighbour. A failed ASSERT only returns from this method, so the mirror then keeps the item
  // and its size differs from the store's too.
  void ItemRemoved(int index, std::uint64_t id) override {
    ASSERT_EQ(items[static_cast<std::size_t>(index)].Id, id);
    items.erase(items.begin() + index);
  }
  // A change replaces the item in place. The id check holds the list to reporting the position the
  // item has at that moment.
  void ItemChanged(int index, const DownloadItem& item) override {
    ASSERT_EQ(items[static_cast<std::size_t>(index)].Id, item.Id);
    items[static_cast<std::size_t>(index)] = item;
  }
  void ItemsReset(const std::vector<DownloadItem>& all) override { items = all; }
  std::vector<DownloadItem> items;
};

// Tests that pass an empty link can add many such items, since an empty link never counts as held.
DownloadItem Item(const std::string& name, const std::string& link) {
  return WaitingDownload(name, "1 KB", link, "", "/tmp/", "");
}

// The store goes c,a,b after the insert, then c,a,d,e after the removal and the bulk append.
// Renumbering gives 1 to 4, and removing a leaves c,d,e with serials 1,3,4.
TEST(ItemList, NotificationsKeepAMirrorEqualToTheStore) {
  DownloadList list(DownloadListName());
  Mirror mirror;
  list.AddObserver(&mirror);
  std::uint64_t a = list.AppendNumbered(Item("a", "https://s/ia"));
  std::uint64_t b = list.AppendNumbered(Item("b", "https://s/ib"));
  // With {} as the condition nothing stops the insert. Going in at 0, it moves a from index 0 to
  // 1, so the update that follows must find a by its id.
  list.InsertUnless(0, {}, Item("c", "https://s/ic"));
  list.Update(a, [](DownloadItem& item) {
    item.State = ItemState::kRunning;
    item.TotalBytes = 200;
    item.ReceivedBytes = 100;
  });
  list.RemoveById(b);
  list.AppendAll({Item("d", ""), Item("e", "")});
  list.Renumber();
  list.RemoveById(a);
  std::vector<DownloadItem> items = list.Items();
  // The loop below indexes both vectors, so a size mismatch has to end the test here.
  ASSERT_EQ(mirror.items.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(mirror.items[i].Id, items[i].Id);
    EXPECT_EQ(DownloadCells(mirror.items[i]), DownloadCells(items[i]));
  }
  EXPECT_EQ(items[0].Serial, 1);
  EXPECT_EQ(items[2].Serial, 4);     // numbered before the delete, as the list shows it
  EXPECT_FALSE(list.RemoveById(a));  // gone already
  // For an id that is gone, Update must return false without running the callback; FAIL reports it
  // if the callback runs.
  EXPECT_FALSE(list.Update(a, [](DownloadItem&) { FAIL() << "no item to change"; }));
  list.RemoveObserver(&mirror);
}

// The serial is the count at the append plus one, not a running counter. With b removed one item
// is left, so c gets 2, the number b had.
TEST(ItemList, AppendNumberedCountsTheItemsAtTheMomentOfTheAppend) {
  DownloadList list(DownloadListName());
  list.AppendNumbered(Item("a", ""));
  const std::uint64_t b = list.AppendNumbered(Item("b", ""));
  list.RemoveById(b);
  list.AppendNumbered(Item("c", ""));
  EXPECT_EQ(list.At(1)->Serial, 2);
  EXPECT_EQ(list.At(1)->FileName, "c");
}

TEST(ItemList, AListKeptNumberedClosesTheGapOfEveryRemoval) {
  DownloadList list(DownloadListName());
  // Switched on while the list is still empty. The serials 1,2,3,4 of a,b,c,d become 1,2,3 when c
  // leaves and 1,2 when a leaves, so d ends at 2 without any call to Renumber.
  list.KeepNumbered(true);
  Mirror mirror;
  list.AddObserver(&mirror);
  const std::uint64_t a = list.AppendNumbered(Item("a", ""));
  list.AppendNumbered(Item("b", ""));
  const std::uint64_t c = list.AppendNumbered(Item("c", ""));
  list.AppendNumbered(Item("d", ""));
  list.RemoveById(c);
  list.RemoveById(a);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(0)->Serial, 1);
  EXPECT_EQ(list.At(1)->Serial, 2);
  EXPECT_EQ(list.At(1)->FileName, "d");
  // The watchers see the new numbers too, and the saved cells carry them.
  ASSERT_EQ(mirror.items.size(), 2u);
  EXPECT_EQ(DownloadCells(mirror.items[1])[DownloadColumn::kSerial], "2");
  list.RemoveObserver(&mirror);
}

// Share codes differ by case alone, and one code may begin another: the duplicate test, and the
// list's index of links, compare whole links.
TEST(ItemList, TheDuplicateTestComparesWholeLinks) {
  DownloadList list(DownloadListName());
  list.AppendNumbered(Item("a", "https://s.example/iCASE9"));
  list.AppendNumbered(Item("b", "https://s.example/iXyz12"));
  // The hex escape ends before the z because z is no hex digit; a letter from a to f there would
  // be read as part of the escape.
  list.AppendNumbered(Item("c", "\xB0\x41z"));  // trail byte 0x41 is "A"
  struct Case {
    std::string link;
    int found;
  };
  const Case cases[] = {
      {"https://s.example/iCASE9", 0},
      {"https://s.example/icase9", -1},
      {"https://s.example/iXyz1", -1},
      {"https://s.example/iXyz123", -1},
      {"iXyz12", -1},
      {"\xB0\x41z", 2},
      {"Az", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    // The scan with HoldsLink and the indexed HoldsKey must agree, so both are asked about the
    // same link before the append below changes the list.
    EXPECT_EQ(list.Find([&c](const DownloadItem& item) { return HoldsLink(item, c.link); }),
              c.found)
        << c.link;
    EXPECT_EQ(list.HoldsKey(c.link), c.found >= 0) << c.link;
    // A link held already is not appended again; any other one is.
    EXPECT_EQ(list.AppendNumberedUnlessHeld(Item("new", c.link)) == 0, c.found >= 0) << c.link;
  }
}

// The index of links follows every change: an item that leaves or changes its link frees it.
TEST(ItemList, TheLinkIndexFollowsRemovalsUpdatesAndResets) {
  DownloadList list(DownloadListName());
  const std::uint64_t a = list.AppendNumbered(Item("a", "https://s.example/iA"));
  list.AppendNumbered(Item("b", "https://s.example/iB"));
  list.RemoveById(a);
  EXPECT_FALSE(list.HoldsKey("https://s.example/iA"));
  EXPECT_EQ(list.IndexOf(a), -1);
  const std::uint64_t c = list.InsertUnless(0, {}, Item("c", "https://s.example/iC"));
  // The insert at the front shifts b from 0 to 1, so the positions kept for the ids have to move
  // along with the items.
  EXPECT_EQ(list.IndexOf(c), 0);
  EXPECT_EQ(list.At(1)->FileName, "b");
  EXPECT_EQ(list.IndexOf(list.At(1)->Id), 1);
  // The link is changed inside the callback, so the index has to drop the old key and take the new
  // one once the callback has run.
  list.Update(c, [](DownloadItem& item) { item.ShareLink = "https://s.example/iD"; });
  EXPECT_FALSE(list.HoldsKey("https://s.example/iC"));
  EXPECT_TRUE(list.HoldsKey("https://s.example/iD"));
  list.Reset({Item("e", "https://s.example/iE")});
  EXPECT_FALSE(list.HoldsKey("https://s.example/iD"));
  EXPECT_TRUE(list.HoldsKey("https://s.example/iE"));
  EXPECT_EQ(list.IndexOf(list.At(0)->Id), 0);
}

// The mirror has no lock of its own. It stays equal to the store only if the list delivers its
// notifications one at a time and in the order of the changes; otherwise an index would point at
// another item and the id checks in Mirror would fail.
TEST(ItemList, ConcurrentChangesFromTwoThreadsStayConsistent) {
  DownloadList list(DownloadListName());
  Mirror mirror;
  list.AddObserver(&mirror);
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      std::uint64_t id = list.AppendNumbered(Item("w", ""));
      // The worker uses the id because appends from the other thread and its own removals make a
      // remembered index unreliable.
      list.Update(id, [i](DownloadItem& item) { item.ReceivedBytes = i; });
      list.RemoveById(id);
    }
  });
  for (int i = 0; i < 2000; ++i) list.AppendNumbered(Item("u", ""));
  // The mirror may be read only after the join, when no notification can still be running. The
  // worker removed each item it added, so the 2000 of this thread remain.
  worker.join();
  EXPECT_EQ(list.Count(), 2000);
  EXPECT_EQ(mirror.items.size(), 2000u);
  list.RemoveObserver(&mirror);
}

// What a row shows follows from its state and byte counts alone.
TEST(ItemText, SizeAndProgressFollowTheStateAndTheByteCounts) {
  struct Case {
    ItemState state;
    std::int64_t total;
    std::int64_t received;
    std::string listed;
    std::string failure;
    std::string size;
    std::string progress;
  };
  // The percent is received over total, cut to two decimals: 1 of 3 gives 33.33%. A finished item
  // shows 100% even with a total of 0, where there is nothing to divide by. The unit is chosen
  // before rounding, so 1048575 bytes, one short of 1 MB, read 1024 KB. Without an announced size
  // the received bytes stand in for the percent: 1536 / 1024 = 1.5 KB.
  const Case cases[] = {
      {ItemState::kWaiting, kSizeNotMeasured, 0, "", "", "等待计算"_gbk, "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, "1.0 G", "", "1.0 G", "等待下载"_gbk},
      {ItemState::kRunning, 1048576, 524288, "1.0 G", "", "1 MB", "50%"},
      {ItemState::kStopped, 3, 1, "", "", "3 B", "33.33%"},
      {ItemState::kRunning, kSizeNotAnnounced, 1536, "", "", "未知"_gbk, "1.5 KB"},
      {ItemState::kDone, 0, 0, "", "", "0 B", "100%"},
      {ItemState::kDone, 1048575, 1048575, "", "", "1024 KB", "100%"},
      {ItemState::kFailed, 5000, 10, "", "下载失败"_gbk, "4.88 KB", "下载失败"_gbk},
  };
  for (const Case& c : cases) {
    // The item is built as a waiting one, then its fields are overwritten directly, so the texts
    // are tested without running a transfer.
    DownloadItem item = WaitingDownload("a", c.listed, "", "", "/dl/", "");
    item.State = c.state;
    item.TotalBytes = c.total;
    item.ReceivedBytes = c.received;
    item.FailureText = c.failure;
    EXPECT_EQ(SizeText(item), c.size) << c.size;
    EXPECT_EQ(ProgressText(item), c.progress) << c.progress;
  }
}

// What the lists show: one size form from the listing to the measured size, and the running
// row's speed and time left after its percent; the saved texts stay as they were.
TEST(ItemText, ShownTextsKeepOneSizeFormAndTellSpeedAndTimeLeft) {
  struct Case {
    ItemState state;
    std::int64_t total;
    std::int64_t received;
    std::int64_t speed;
    bool held;
    std::string listed;
    std::string size;
    std::string progress;
  };
  // The time left is the missing bytes over the speed: 536870912 / 1048576 = 512 seconds, or 8:32.
  // With no announced total only the speed can follow, and a speed of 0 adds neither. Held changes
  // the words of a waiting item, while a stopped one keeps its percent. A listed size that is no
  // number with a unit is shown unchanged.
  const Case cases[] = {
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, false, "1.0 G", "1 GB", "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, false, "12.5 K", "12.5 KB", "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, false, "823 B", "823 B", "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, false, "很大"_gbk, "很大"_gbk, "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, false, "", "等待计算"_gbk, "等待下载"_gbk},
      {ItemState::kWaiting, kSizeNotMeasured, 0, 0, true, "1.0 G", "1 GB", "已停止"_gbk},
      {ItemState::kRunning, 1073741824, 536870912, 1048576, false, "1.0 G", "1 GB",
       "50%  1 MB/s  剩余 8:32"_gbk},
      {ItemState::kRunning, kSizeNotAnnounced, 1536, 512, false, "", "未知"_gbk, "1.5 KB  512 B/s"},
      {ItemState::kRunning, 1048576, 524288, 0, false, "", "1 MB", "50%"},
      {ItemState::kStopped, 1048576, 524288, 0, true, "", "1 MB", "50%"},
  };
  for (const Case& c : cases) {
    DownloadItem item = WaitingDownload("a", c.listed, "", "", "/dl/", "");
    item.State = c.state;
    item.TotalBytes = c.total;
    item.ReceivedBytes = c.received;
    item.Speed = c.speed;
    item.Held = c.held;
    EXPECT_EQ(ShownSizeText(item), c.size) << c.size;
    EXPECT_EQ(ShownProgressText(item), c.progress) << c.progress;
    // Before measuring, the saved text keeps the listing's own form, such as "1.0 G", while the
    // shown one reads "1 GB". With no listed size both fall back to the same placeholder.
    if (c.total == kSizeNotMeasured) {
      EXPECT_EQ(SizeText(item), c.listed.empty() ? c.size : c.listed);
    }
  }
  EXPECT_EQ(LinkDeadText(""), "下载地址已失效"_gbk);
  // The carriage return and the line feed each become one space, hence two spaces in the result,
  // and the text stays on one line.
  EXPECT_EQ(LinkDeadText("获取失败\r\n原因"_gbk), "下载地址已失效：获取失败  原因"_gbk);
}

TEST(LocalFile, OnlyTheLastComponentOfTheNameCounts) {
  struct Case {
    std::string dir;
    std::string name;
    std::string path;
  };
  // A name ending in a separator has an empty last component, and "." and ".." would name
  // directories, so all of these get the fallback name.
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
      // The converter's reading decides: a lead byte without a trail byte is "?", and the byte
      // after it stands alone, a separator or a control character included.
      {"/dl/", "name\x81", "/dl/name?"},
      {"/dl/", "\x81/x", "/dl/x"},
      {"/dl/", "a\x81\tb", "/dl/a?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalFileOf(c.dir, c.name), c.path) << c.name;
}

// What the converter makes of a name is what the cleaning sees: no separator and no control
// character survives in any name of raw bytes.
TEST(LocalFile, NoSeparatorOrControlSurvivesAnyTwoBytes) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int next = 0; next <= 0xFF; ++next) {
      // The braces build the string from single chars, so a zero byte is kept in it. The final b
      // (0x62) can itself be taken as a trail byte when the byte before it is a lead byte.
      const std::string raw = {'a', static_cast<char>(lead), static_cast<char>(next), 'b'};
      const std::string name = LocalFileNameUtf8(raw);
      ASSERT_EQ(name.find('/'), std::string::npos) << lead << " " << next;
      // The bytes are read as unsigned because a signed char of 0x80 or more would be negative and
      // fail the comparison with 0x20. In UTF-8 a byte below 0x80 is always a character of its
      // own, so looking at single bytes is enough.
      for (unsigned char byte : name)
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << lead << " " << next;
    }
  }
}

TEST(LocalFile, LongNamesAreCutAtACharacterKeepingTheExtension) {
  const std::string longName = std::string(300, 'x') + ".tar.gz";
  const std::string cut = LocalFileNameUtf8(longName);
  // One-byte characters can fill the limit exactly. Only the last extension is kept, so ".tar"
  // falls to the cut.
  EXPECT_EQ(cut.size(), kMaxFileNameBytes);
  EXPECT_EQ(cut.substr(cut.size() - 3), ".gz");
  // Three-byte characters in UTF-8: the cut never splits one.
  std::string chinese;
  for (int i = 0; i < 120; ++i) chinese += "报"_gbk;
  const std::string wide = LocalFileNameUtf8(chinese + ".pdf");
  EXPECT_LE(wide.size(), kMaxFileNameBytes);
  EXPECT_EQ(wide.substr(wide.size() - 4), ".pdf");
  // Without the four bytes of ".pdf" the rest must be whole three-byte characters; a remainder
  // would mean that the cut split one. The size may stay under the limit for the same reason.
  EXPECT_EQ((wide.size() - 4) % 3, 0u);
  EXPECT_EQ(NumberedFileName("report.txt", 2), "report (2).txt");
  EXPECT_EQ(NumberedFileName("README", 1), "README (1)");
  // The name already fills the limit, so the five bytes of " (12)" fit only if the stem is
  // shortened further.
  EXPECT_LE(NumberedFileName(cut, 12).size(), kMaxFileNameBytes);
}

TEST(PathHelpers, SplitPathsAtTheLastSeparator) {
  EXPECT_EQ(DirectoryOfPath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(DirectoryOfPath("c.txt"), "");
  EXPECT_EQ(DirectoryOfPath("/"), "/");
  EXPECT_EQ(FileNameOfPath("/a/b/c.tar.gz", true), "c.tar.gz");
  // Without the extension only the part from the last dot goes, so "c.tar.gz" becomes "c.tar".
  EXPECT_EQ(FileNameOfPath("/a/b/c.tar.gz", false), "c.tar");
  EXPECT_EQ(FileNameOfPath("/a/b/", true), "");
  EXPECT_EQ(FileNameOfPath("plain", false), "plain");
  EXPECT_EQ(WithTrailingSlash("/x"), "/x/");
  EXPECT_EQ(WithTrailingSlash("/x/"), "/x/");
  // An empty path stays empty; adding the slash would turn it into the root directory.
  EXPECT_EQ(WithTrailingSlash(""), "");
}

TEST(SmartKeName, RemovesTheUploadEndingsOnlyWhenOn) {
  struct Case {
    const char* listed;
    const char* on;
  };
  // The ending goes only if an extension remains before it: "report.pdf.ke" loses ".ke", and
  // "notes.*.ke" loses ".*" as well. "archive.ke" would be left with no extension and stays whole.
  const Case cases[] = {
      {"report.pdf.ke", "report.pdf"}, {"notes.*.ke", "notes"}, {"archive.ke", "archive.ke"},
      {"plain.zip", "plain.zip"},      {"a.KE", "a.KE"},        {".ke", ".ke"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmartKeName(c.listed, true), c.on) << c.listed;
    EXPECT_EQ(SmartKeName(c.listed, false), c.listed) << c.listed;
  }
}

TEST(RequeueCompleted, AppendsACopyEvenWhenTheLinkIsAlreadyWaiting) {
  DownloadList completed(CompletedListName());
  DownloadList downloads(DownloadListName());
  // The listed size is left empty, so the "1 MB" expected below can come only from the 1048576
  // bytes set here.
  DownloadItem done = WaitingDownload("a.zip", "", "https://s/ia", "pw", "/dl/", "http://d/a");
  done.State = ItemState::kDone;
  done.TotalBytes = done.ReceivedBytes = 1048576;
  const std::uint64_t id = completed.AppendNumbered(done);
  downloads.AppendNumbered(Item("a.zip", "https://s/ia"));
  EXPECT_TRUE(RequeueCompleted(id, completed, downloads));
  // An id that is not in the completed list gives false and appends nothing, which the count of 2
  // below confirms.
  EXPECT_FALSE(RequeueCompleted(id + 5, completed, downloads));
  ASSERT_EQ(downloads.Count(), 2);
  // The copy is waiting again and has the serial of its new list, while the link, password and
  // folder are carried over.
  EXPECT_EQ(DownloadCells(*downloads.At(1)),
            (std::vector<std::string>{"2", "a.zip", "1 MB", "等待下载"_gbk, "https://s/ia", "pw",
                                      "/dl/", "http://d/a"}));
  // Requeueing copies the item, so the completed list keeps its own entry.
  EXPECT_EQ(completed.Count(), 1);
}

}  // namespace
}  // namespace qitong::transfer

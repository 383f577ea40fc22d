// Saved transfer lists in their files beside the configuration, and the download settings in it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/client.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/download_settings.h"
#include "transfer/format_size.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using Rows = std::vector<std::vector<std::string>>;

// A private run directory (and so a private configuration file) for one test.
class SavedListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qitong-h-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    savedRunDir_ = core::RunDir();
    core::SetRunDir(dir_ + "/");
  }
  void TearDown() override {
    core::SetRunDir(savedRunDir_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string savedRunDir_;
};

// The content of the file a list is saved in.
std::string SavedValue(const std::string& listName) {
  std::ifstream in(platform::ToNativePath(ListFile(listName)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Row(const std::string& name, const std::string& direct = "") {
  return {"1", name, "1 MB", "50%", "https://s.example/iabc", "pw", "/tmp/dl/", direct};
}

TEST(ListText, HasTheSavedFormForOrdinaryCells) {
  EXPECT_EQ(EncodeListText({Row("a.zip")}),
            "1|a.zip|1 MB|50%|https://s.example/iabc|pw|/tmp/dl/|\r\n");
  EXPECT_EQ(EncodeListText({}), "");
  // The reading side of the saved form: no row after the last CR LF, the empty piece after the
  // last "|" dropped, an empty piece between separators kept.
  Rows rows = DecodeListText("1|a||b|\r\n2|c\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "a", "", "b"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "c"}));
}

TEST(ListText, RoundTripsCellsThatHoldSeparators) {
  // "亅" is 81 7C in code page 936: its second byte is the byte of "|".
  const std::string trailPipe = "亅亅.txt"_gbk;
  ASSERT_EQ(trailPipe[1], '|');
  const Rows rows = {
      Row(trailPipe),
      Row("a|b.txt", "http://h/x?a=1|2"),
      Row("line\r\nbreak\rcr\nlf"),
      Row(std::string("esc\x1B"
                      "p") +
          "|\x1B"),
      Row(""),
      {"only", "three", "cells"},
  };
  const std::string text = EncodeListText(rows);
  // Whole rows only: no bare separator bytes inside cells.
  EXPECT_EQ(DecodeListText(text).size(), rows.size());
  Rows back = DecodeListText(text);
  // A row whose last cell is empty loses that piece on the way, as the saved form does.
  ASSERT_EQ(back.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> expected = rows[i];
    if (expected.size() > 1 && expected.back().empty()) expected.pop_back();
    EXPECT_EQ(back[i], expected) << "row " << i;
  }
  // The cell with the trail-byte "|" is stored unchanged (no escape).
  EXPECT_NE(text.find("|" + trailPipe + "|"), std::string::npos);
}

TEST(ListText, ABrokenLastCharacterCannotSwallowTheSeparator) {
  Rows back = DecodeListText(EncodeListText({{"x", std::string("bad\x81"), "z"}}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], (std::vector<std::string>{"x", "bad?", "z"}));
}

// The items of a list text, written back: the text as it was.
std::string ThroughItems(const std::string& text) {
  Rows rows;
  for (const std::vector<std::string>& cells : DecodeListText(text)) {
    rows.push_back(DownloadCells(DownloadItemOfCells(cells)));
  }
  return EncodeListText(rows);
}

// Rows in every form the lists have been saved in: waiting with the size a share page listed or
// none yet, a download stopped part way (percent with decimals, a length the server did not
// announce), failures, finished rows (with an unknown length, and at the edge of a unit), gaps
// in 序号 after deletes, cells that needed escapes.
const char* const kSavedRows[] = {
    "1|报告.pdf|1.0 G|等待下载|https://s.example/iabc|pw9|/home/u/download/|",
    "2|a.zip|等待计算|等待下载|https://s.example/iq|||",
    "5|b.iso|3.5 GB|45.67%|https://s.example/ib||/dl/|",
    "6|c.bin|未知|12.5 MB|||/dl/|http://d.example/c.bin",
    "7|d.bin|1 MB|0%|https://s.example/id||/dl/|",
    "8|e.bin|2 KB|下载失败，HTTP 404|https://s.example/ie||/dl/|",
    "9|f.bin|等待计算|不能打开本地的文件!|https://s.example/if||/dl/|",
    "|g.bin|0 B|100%|https://s.example/ig||/dl/|",
    "3|h.bin|1024 KB|100%|https://s.example/ih||/dl/|",
    "4|i.bin|3 B|33.33%|https://s.example/ii||/dl/|",
    "10|j\x1Bpk.txt|1.5 KB|66.67%|https://s.example/ij?a=1\x1Bp2||/dl/|",
};

TEST(SavedItems, ListsWrittenBeforeLoadAndSaveUnchanged) {
  std::string text;
  for (const char* row : kSavedRows) text += core::Utf8ToGbk(row) + "\r\n";
  EXPECT_EQ(ThroughItems(text), text);

  // And what the rows mean.
  const Rows rows = DecodeListText(text);
  const DownloadItem stopped = DownloadItemOfCells(rows[2]);
  EXPECT_EQ(stopped.State, ItemState::kStopped);
  // Byte counts written so (the first of them: the text keeps no more).
  EXPECT_EQ(FormatSize(stopped.TotalBytes), "3.5 GB");
  EXPECT_NEAR(static_cast<double>(stopped.ReceivedBytes) / stopped.TotalBytes, 0.4567, 0.00005);
  const DownloadItem unannounced = DownloadItemOfCells(rows[3]);
  EXPECT_EQ(unannounced.TotalBytes, kSizeNotAnnounced);
  EXPECT_EQ(FormatSize(unannounced.ReceivedBytes), "12.5 MB");
  EXPECT_EQ(DownloadItemOfCells(rows[0]).ListedSize, "1.0 G");
  EXPECT_EQ(DownloadItemOfCells(rows[0]).State, ItemState::kWaiting);
  EXPECT_EQ(DownloadItemOfCells(rows[5]).State, ItemState::kFailed);
  EXPECT_EQ(DownloadItemOfCells(rows[7]).State, ItemState::kDone);
  EXPECT_EQ(DownloadItemOfCells(rows[7]).Serial, 0);
  EXPECT_EQ(FormatSize(DownloadItemOfCells(rows[8]).TotalBytes), "1024 KB");
}

TEST(SavedItems, EverySizeAndPercentTextReadsBackToACountWrittenTheSame) {
  for (std::int64_t n : {0LL, 1LL, 1023LL, 1024LL, 1535LL, 1536LL, 1048575LL, 1048576LL,
                         123456789LL, 1073741823LL, 1099511627775LL, 1125899906842999LL}) {
    const std::string text = FormatSize(n);
    const std::int64_t back = BytesOfSizeText(text);
    ASSERT_GE(back, 0) << text;
    EXPECT_EQ(FormatSize(back), text);
  }
  for (std::int64_t total : {1LL, 3LL, 7LL, 10000LL, 3758096384LL}) {
    for (std::int64_t received :
         std::vector<std::int64_t>{0, 1, total / 3, total / 2, total - 1, total}) {
      if (received < 0 || received > total) continue;
      const std::string text = PercentText(received, total);
      const std::int64_t back = ReceivedOfPercentText(text, total);
      ASSERT_GE(back, 0) << text << " of " << total;
      EXPECT_EQ(PercentText(back, total), text);
    }
  }
  for (const char* text : {"", "1.0 G", "1.555 MB", "abc KB", "-1 KB", "1e3 B", "0B"}) {
    EXPECT_EQ(BytesOfSizeText(text), -1) << text;
  }
  EXPECT_EQ(ReceivedOfPercentText("50%", 0), -1);
  EXPECT_EQ(ReceivedOfPercentText("101%", 10), -1);
}

// A configuration file whose lists the previous program wrote while it worked (finished files by
// share link, with a password and by direct address, a 404 that kept its row, a download stopped
// part way, rows queued from the disk list and from a share page, a gap in 序号 after a delete).
TEST_F(SavedListsTest, ListsTheProgramWroteBeforeLoadAndSaveBackUnchanged) {
  std::filesystem::copy_file(
      std::string(QITONG_FIXTURES) + "/saved-lists/written-by-3ade2a3.config", dir_ + "/config");
  const std::string section = "超级列表框"_gbk;
  const std::string downloadsBefore = core::ReadConfigValue(section, DownloadListName());
  const std::string completedBefore = core::ReadConfigValue(section, CompletedListName());
  ASSERT_FALSE(downloadsBefore.empty());

  DownloadList downloads(DownloadListName());
  DownloadList completed(CompletedListName());
  ASSERT_EQ(LoadList(downloads), 6);
  ASSERT_EQ(LoadList(completed), 3);
  ASSERT_TRUE(SaveTransferLists(downloads, completed));
  // Moved to files of their own, byte for byte, and gone from the configuration.
  EXPECT_EQ(SavedValue(DownloadListName()), downloadsBefore);
  EXPECT_EQ(SavedValue(CompletedListName()), completedBefore);
  EXPECT_EQ(core::ReadConfigValue(section, DownloadListName(), "moved"), "moved");
  EXPECT_EQ(core::ReadConfigValue(section, CompletedListName(), "moved"), "moved");

  const DownloadItem stopped = *downloads.At(0);
  EXPECT_EQ(stopped.State, ItemState::kStopped);
  EXPECT_EQ(FormatSize(stopped.TotalBytes), "7.63 MB");
  EXPECT_EQ(PercentText(stopped.ReceivedBytes, stopped.TotalBytes), "7.7%");
  EXPECT_EQ(downloads.At(1)->State, ItemState::kFailed);
  EXPECT_EQ(downloads.At(2)->State, ItemState::kWaiting);
  EXPECT_EQ(downloads.At(2)->TotalBytes, kSizeNotMeasured);
  EXPECT_EQ(downloads.At(4)->ListedSize, "7.6 M");
  EXPECT_EQ(downloads.At(5)->Serial, 7);
  for (const DownloadItem& done : completed.Items()) {
    EXPECT_EQ(done.State, ItemState::kDone);
    EXPECT_EQ(done.ReceivedBytes, done.TotalBytes);
  }
  EXPECT_EQ(FormatSize(completed.At(2)->TotalBytes), "292.97 KB");
}

// Every value of a configuration file the previous program wrote reads as it stands, and
// writing each back leaves the file byte for byte as it was.
TEST_F(SavedListsTest, EveryValueTheProgramWroteBeforeIsWrittenBackUnchanged) {
  const std::string fixture =
      std::string(QITONG_FIXTURES) + "/saved-lists/written-by-3ade2a3.config";
  std::filesystem::copy_file(fixture, dir_ + "/config");
  auto wholeFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = wholeFile(fixture);
  std::string section;
  int values = 0;
  std::size_t from = 0;
  while (from < before.size()) {
    std::size_t end = before.find('\n', from);
    if (end == std::string::npos) end = before.size();
    std::string line = before.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      const std::string key = line.substr(0, eq);
      const std::string value = core::ReadConfigValue(section, key);
      EXPECT_EQ(value, line.substr(eq + 1)) << key;
      ASSERT_TRUE(core::WriteConfigValue(section, key, value));
      ++values;
    }
  }
  EXPECT_GT(values, 0);
  EXPECT_EQ(wholeFile(dir_ + "/config"), before);
}

TEST_F(SavedListsTest, ListsRoundTripThroughTheConfigurationFile) {
  std::string text;
  for (const char* row : kSavedRows) text += core::Utf8ToGbk(row) + "\r\n";
  ASSERT_TRUE(
      core::WriteConfigValue("超级列表框"_gbk, DownloadListName(), core::Base64Encode(text)));
  const std::string before = core::ReadConfigValue("超级列表框"_gbk, DownloadListName());

  DownloadList loaded(DownloadListName());
  EXPECT_EQ(LoadList(loaded), static_cast<int>(std::size(kSavedRows)));
  ASSERT_TRUE(SaveList(loaded));
  EXPECT_EQ(SavedValue(DownloadListName()), before);

  // An empty list is saved as empty text and loads as no items.
  DownloadList empty(CompletedListName());
  ASSERT_TRUE(SaveList(empty));
  ASSERT_TRUE(std::filesystem::exists(platform::ToNativePath(ListFile(CompletedListName()))));
  EXPECT_EQ(SavedValue(CompletedListName()), "");
  EXPECT_EQ(LoadList(empty), 0);
}

// Names that code page 936 cannot hold, and a save folder that is not UTF-8, are saved and
// loaded by the next start exactly, and saved again byte for byte.
TEST_F(SavedListsTest, NamesOfEveryScriptAndAnyLocalPathSurviveARestart) {
  const std::string names[] = {"😀", "👨‍👩‍👧", "🇨🇳", "한국어", "ひらがな", "عربي", "עברית",
                               "Ångström", "façade", "naïve", "Straße", "e\xCC\x81",
                               "Кириллица", "ภาษาไทย", "𠀀", "中文"};
  DownloadList saved(DownloadListName());
  for (const std::string& name : names) {
    DownloadItem item;
    item.FileName = core::Utf8ToGbk(name + ".txt");
    item.ShareLink = "https://s.example/i" + std::to_string(saved.Items().size());
    item.Password = core::Utf8ToGbk(name);
    item.SaveDir = platform::FromNativePath("/tmp/dl \xFF " + name + "/");
    saved.AppendNumbered(item);
  }
  ASSERT_TRUE(SaveList(saved));
  const std::string file = SavedValue(DownloadListName());
  ASSERT_FALSE(file.empty());

  DownloadList loaded(DownloadListName());
  ASSERT_EQ(LoadList(loaded), static_cast<int>(std::size(names)));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(core::GbkToUtf8(loaded.At(i)->FileName), names[i] + ".txt");
    EXPECT_EQ(core::GbkToUtf8(loaded.At(i)->Password), names[i]);
    EXPECT_EQ(platform::ToNativePath(loaded.At(i)->SaveDir), "/tmp/dl \xFF " + names[i] + "/");
  }
  ASSERT_TRUE(SaveList(loaded));
  EXPECT_EQ(SavedValue(DownloadListName()), file);
}

TEST_F(SavedListsTest, FiveThousandRowsLoadBackWhole) {
  DownloadList list(CompletedListName());
  std::vector<DownloadItem> items;
  for (int i = 0; i < 5000; ++i) {
    DownloadItem item = WaitingDownload("文件"_gbk + std::to_string(i) + ".bin", "", "", "pw",
                                        "/tmp/dl/", "http://d.example/" + std::to_string(i));
    item.Serial = i + 1;
    item.State = ItemState::kDone;
    item.TotalBytes = item.ReceivedBytes = 1048576 + i;
    items.push_back(item);
  }
  list.AppendAll(items);
  ASSERT_TRUE(SaveList(list));
  ASSERT_GT(SavedValue(CompletedListName()).size(), 10239u);

  DownloadList loaded(CompletedListName());
  ASSERT_EQ(LoadList(loaded), 5000);
  EXPECT_EQ(DownloadCells(*loaded.At(4999)), DownloadCells(items[4999]));
  EXPECT_EQ(DownloadCells(*loaded.At(0)), DownloadCells(items[0]));
}

TEST_F(SavedListsTest, AValueThatBreaksOffYieldsTheRowsBeforeTheBreak) {
  const std::string text = EncodeListText({Row("a"), Row("b")});
  std::string value = core::Base64Encode(text.substr(0, text.size() - 10));
  ASSERT_TRUE(core::WriteConfigValue("超级列表框"_gbk, DownloadListName(), value));
  DownloadList loaded(DownloadListName());
  EXPECT_EQ(LoadList(loaded), 2);
  EXPECT_EQ(loaded.At(0)->FileName, "a");
  EXPECT_EQ(loaded.At(1)->FileName, "b");
}

TEST_F(SavedListsTest, SettingsDefaultOnFirstStartAndRoundTrip) {
  api::TransferSwitches switches;
  switches.ResumeDownloads = false;  // changed by LoadSettings
  // A new configuration resumes and renames "name.png.ke" back.
  DownloadSettings first = LoadSettings(DownloadSettings{}, switches);
  EXPECT_TRUE(first.SmartKeExtension);
  EXPECT_TRUE(first.ResumeDownloads);
  EXPECT_FALSE(first.UseFixedDownloadDir);
  EXPECT_EQ(first.FixedDownloadDir, dir_ + "/download/");
  EXPECT_TRUE(switches.ResumeDownloads);

  // A saved "假" stays off.
  DownloadSettings off{false, false, false, "/srv/下载/"_gbk};
  ASSERT_TRUE(SaveSettings(off, std::nullopt));
  DownloadSettings kept = LoadSettings(DownloadSettings{}, switches);
  EXPECT_FALSE(kept.SmartKeExtension);
  EXPECT_FALSE(kept.ResumeDownloads);
  EXPECT_FALSE(switches.ResumeDownloads);

  DownloadSettings changed{true, true, false, "/srv/下载/"_gbk};
  ASSERT_TRUE(SaveSettings(changed, WindowPlacement{10, 20, 700, 500, 0}));
  EXPECT_EQ(core::ReadConfigValue("下载设置"_gbk, "选择框_启动断点续载"_gbk), "真"_gbk);
  EXPECT_EQ(core::ReadConfigValue("下载设置"_gbk, "选择框_固定下载储存位置"_gbk), "假"_gbk);
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "窗口位置"_gbk), "10,20,700,500,0");

  DownloadSettings again = LoadSettings(DownloadSettings{}, switches);
  EXPECT_TRUE(again.SmartKeExtension);
  EXPECT_TRUE(again.ResumeDownloads);
  EXPECT_FALSE(again.UseFixedDownloadDir);
  EXPECT_EQ(again.FixedDownloadDir, "/srv/下载/"_gbk);
  EXPECT_TRUE(switches.SmartKeExtension);
  EXPECT_TRUE(switches.ResumeDownloads);
  const DownloadSettings now = CurrentSettings(switches, "/srv/x/");
  EXPECT_TRUE(now.SmartKeExtension);
  EXPECT_TRUE(now.ResumeDownloads);
  EXPECT_FALSE(now.UseFixedDownloadDir);
  EXPECT_EQ(now.FixedDownloadDir, "/srv/x/");

  // A value other than "真" clears the box; a missing key keeps the current state.
  ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "选择框_智能处理ke扩展名"_gbk, "1"));
  ASSERT_TRUE(core::DeleteConfigValue("下载设置"_gbk, "选择框_固定下载储存位置"_gbk));
  DownloadSettings current;
  current.UseFixedDownloadDir = true;
  DownloadSettings third = LoadSettings(current, switches);
  EXPECT_FALSE(third.SmartKeExtension);
  EXPECT_TRUE(third.UseFixedDownloadDir);
  EXPECT_FALSE(switches.SmartKeExtension);
  EXPECT_TRUE(switches.UseFixedDownloadDir);
}

TEST_F(SavedListsTest, ConnectionsPerFileDefaultToFourAndRoundTrip) {
  api::TransferSwitches switches;
  switches.DownloadConnections = 1;
  EXPECT_EQ(LoadSettings(DownloadSettings{}, switches).Connections, 4);
  EXPECT_EQ(switches.DownloadConnections, 4);

  DownloadSettings changed;
  changed.Connections = 8;
  ASSERT_TRUE(SaveSettings(changed, std::nullopt));
  EXPECT_EQ(core::ReadConfigValue("下载设置"_gbk, "数值框_下载连接数"_gbk), "8");
  EXPECT_EQ(LoadSettings(DownloadSettings{}, switches).Connections, 8);
  EXPECT_EQ(switches.DownloadConnections, 8);

  // A value out of range or no number keeps the current one.
  DownloadSettings current;
  current.Connections = 3;
  for (const char* text : {"0", "17", "x", "", "-1", "4.5", "100"}) {
    ASSERT_TRUE(core::WriteConfigValue("下载设置"_gbk, "数值框_下载连接数"_gbk, text));
    EXPECT_EQ(LoadSettings(current, switches).Connections, 3) << text;
  }
}

TEST(WindowPlacement, SavedTextDecidesTheWindowPlace) {
  struct Case {
    const char* text;
    PlacementAction::Kind kind;
    WindowPlacement rect;
  };
  const Case cases[] = {
      {"10,20,700,500,0", PlacementAction::kMove, {10, 20, 700, 500, 0}},
      {"-32000,-32000,160,28,2", PlacementAction::kMove, {350, 144, 666, 479, 2}},
      {"5,-32000,160,28,0", PlacementAction::kMove, {350, 144, 666, 479, 0}},
      {"10,20,700,500,3", PlacementAction::kMaximise, {}},
      {"-32000,-32000,160,28,3", PlacementAction::kMaximise, {}},
      {"10,20,700,500", PlacementAction::kKeep, {}},
      {"10,20,700,500,0,9", PlacementAction::kKeep, {}},
      {"", PlacementAction::kKeep, {}},
      {"10.7,20,x,500,0", PlacementAction::kMove, {10, 20, 0, 500, 0}},
  };
  for (const Case& c : cases) {
    // Screen 1366 x 768: left 1366 / 2 - 333 = 350, top 768 / 2 - 239.5 = 144.5 -> 144.
    PlacementAction action = PlacementFromText(c.text, 1366, 768);
    EXPECT_EQ(action.kind, c.kind) << c.text;
    if (c.kind != PlacementAction::kMove) continue;
    EXPECT_EQ(action.rect.Left, c.rect.Left) << c.text;
    EXPECT_EQ(action.rect.Top, c.rect.Top) << c.text;
    EXPECT_EQ(action.rect.Width, c.rect.Width) << c.text;
    EXPECT_EQ(action.rect.Height, c.rect.Height) << c.text;
  }
  // An odd screen width gives a ".5" left edge, cut to its integer part.
  EXPECT_EQ(PlacementFromText("-32000,-32000,1,1,2", 1365, 767).rect.Left, 349);
  EXPECT_EQ(PlacementText({1, 2, 3, 4, 2}), "1,2,3,4,2");
}

TEST_F(SavedListsTest, FirstStartKeepsTheWindowWhereItWasCreated) {
  WindowPlacement created{50, 50, 666, 479, 0};
  PlacementAction action = LoadWindowPlacement(created, 1920, 1080);
  EXPECT_EQ(action.kind, PlacementAction::kMove);
  EXPECT_EQ(action.rect.Left, 50);
  EXPECT_EQ(action.rect.Width, 666);
}

}  // namespace
}  // namespace qitong::transfer

namespace qitong::transfer {
namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files renamed into place in a directory (every save ends so) while it lives, by name.
class RenameWatch {
 public:
  explicit RenameWatch(const std::string& dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
  }
  ~RenameWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The names renamed into place since the last call, one entry per rename.
  std::multiset<std::string> Take() {
    std::multiset<std::string> names;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;

 private:
  int fd_ = -1;
};

std::vector<DownloadItem> ManyRows(int count, const std::string& prefix) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < count; ++i) {
    DownloadItem item = WaitingDownload(prefix + "文件"_gbk + std::to_string(i) + ".bin", "2.5 M",
                                        "https://s.example/i" + prefix + std::to_string(i), "",
                                        "/tmp/dl/", "");
    item.Serial = i + 1;
    if (prefix == "done") {
      item.State = ItemState::kDone;
      item.TotalBytes = item.ReceivedBytes = 2621440 + i;
    }
    items.push_back(item);
  }
  return items;
}

// A configuration of the previous layout, with large lists in section "超级列表框" among the
// settings: the lists load from it unchanged, the first save moves them into their files and
// removes only their two keys, and no later save rewrites the configuration for them.
TEST_F(SavedListsTest, ListsOfThePreviousLayoutLoadUnchangedAndMoveOnce) {
  DownloadList oldDownloads(DownloadListName());
  oldDownloads.AppendAll(ManyRows(5000, "wait"));
  DownloadList oldCompleted(CompletedListName());
  oldCompleted.AppendAll(ManyRows(20000, "done"));
  auto valueOf = [](const DownloadList& list) {
    std::vector<std::vector<std::string>> rows;
    for (const DownloadItem& item : list.Items()) rows.push_back(DownloadCells(item));
    return core::Base64Encode(EncodeListText(rows));
  };
  const std::string settings = "[配置]\r\n账号=demo\r\n窗口位置=10,20,666,479,0\r\n"_gbk;
  const std::string downloadsValue = valueOf(oldDownloads);
  const std::string completedValue = valueOf(oldCompleted);
  ASSERT_TRUE(WriteFile(dir_ + "/config",
                                   settings + "[超级列表框]\r\n超级列表框_下载列表="_gbk +
                                       downloadsValue + "\r\n超级列表框_下载完成="_gbk +
                                       completedValue + "\r\n[下载设置]\r\n选择框_启动断点续载=真\r\n"_gbk));

  DownloadList downloads(DownloadListName());
  DownloadList completed(CompletedListName());
  ASSERT_EQ(LoadList(downloads), 5000);
  ASSERT_EQ(LoadList(completed), 20000);
  EXPECT_EQ(DownloadCells(*completed.At(19999)), DownloadCells(*oldCompleted.At(19999)));
  EXPECT_EQ(DownloadCells(*downloads.At(0)), DownloadCells(*oldDownloads.At(0)));

  RenameWatch renames(dir_);
  ASSERT_TRUE(SaveTransferLists(downloads, completed));
  EXPECT_EQ(renames.Take(), (std::multiset<std::string>{"config", "config", "config.completed",
                                                        "config.downloads"}));
  EXPECT_EQ(SavedValue(DownloadListName()), downloadsValue);
  EXPECT_EQ(SavedValue(CompletedListName()), completedValue);
  EXPECT_EQ(ReadFile(dir_ + "/config"),
            settings + "[超级列表框]\r\n[下载设置]\r\n选择框_启动断点续载=真\r\n"_gbk);

  // Later saves write the lists that changed, and never the configuration.
  downloads.RemoveById(downloads.At(0)->Id);
  ASSERT_TRUE(SaveTransferLists(downloads, completed));
  EXPECT_EQ(renames.Take(), (std::multiset<std::string>{"config.downloads"}));
  DownloadList again(DownloadListName());
  EXPECT_EQ(LoadList(again), 4999);
}

// Which files a save renames into place: a list that did not change since this process loaded or
// saved it is not written again (`qitong queue start` and the window's autosave save both lists
// whenever rows move in either), and settings never write a list.
TEST_F(SavedListsTest, ASaveWritesOnlyWhatChanged) {
  DownloadList downloads(DownloadListName());
  DownloadList completed(CompletedListName());
  LoadList(downloads);
  LoadList(completed);
  completed.AppendAll(ManyRows(3, "done"));
  RenameWatch renames(dir_);
  ASSERT_TRUE(SaveTransferLists(downloads, completed));
  ASSERT_EQ(renames.Take(), (std::multiset<std::string>{"config.completed"}));

  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> save;
    std::multiset<std::string> renamed;
  };
  const DownloadSettings settings{true, false, true, "/tmp/dl/", 6};
  const Case cases[] = {
      {"nothing changed", [] {}, [&] { return SaveTransferLists(downloads, completed); }, {}},
      {"a row queued", [&] { downloads.AppendNumbered(ManyRows(1, "wait")[0]); },
       [&] { return SaveTransferLists(downloads, completed); }, {"config.downloads"}},
      {"a cell of a waiting row", [&] { downloads.Update(downloads.At(0)->Id, [](DownloadItem& i) { i.Password = "x"; }); },
       [&] { return SaveTransferLists(downloads, completed); }, {"config.downloads"}},
      {"a finished row cleared", [&] { completed.RemoveById(completed.At(0)->Id); },
       [&] { return SaveTransferLists(downloads, completed); }, {"config.completed"}},
      {"the settings and the placement", [] {},
       [&] { return SaveSettings(settings, WindowPlacement{1, 2, 666, 479, 0}); }, {"config"}},
      {"the same settings again", [] {},
       [&] { return SaveSettings(settings, WindowPlacement{1, 2, 666, 479, 0}); }, {}},
      {"one box of the settings page", [] {},
       [&] {
         DownloadSettings ticked = settings;
         ticked.ResumeDownloads = true;
         return SaveSettings(ticked, std::nullopt);
       },
       {"config"}},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_TRUE(c.save()) << c.what;
    EXPECT_EQ(renames.Take(), c.renamed) << c.what;
  }
  // Each write changed only what it was given.
  EXPECT_EQ(core::ReadConfigValue("下载设置"_gbk, "选择框_启动断点续载"_gbk), "真"_gbk);
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "窗口位置"_gbk), "1,2,666,479,0");
  DownloadList loaded(CompletedListName());
  EXPECT_EQ(LoadList(loaded), 2);
}

}  // namespace
}  // namespace qitong::transfer

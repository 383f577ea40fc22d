// Saved transfer lists and download settings in the configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/client.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "transfer/download_row.h"
#include "transfer/download_settings.h"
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

TEST_F(SavedListsTest, ListsRoundTripThroughTheConfigurationFile) {
  RowList downloads(DownloadListName(), DownloadColumn::kCount);
  downloads.Append(Row("亅.zip"_gbk));
  downloads.Append(Row("b.zip", "http://d.example/b.zip"));
  ASSERT_TRUE(SaveListRows(downloads));

  RowList loaded(DownloadListName(), DownloadColumn::kCount);
  EXPECT_EQ(LoadListRows(loaded), 2);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.RowAt(0)->Cells, downloads.RowAt(0)->Cells);
  EXPECT_EQ(loaded.RowAt(1)->Cells, downloads.RowAt(1)->Cells);
  EXPECT_EQ(loaded.CellAt(0, DownloadColumn::kDirectLink), "");

  // The value is one Base64 line under the list's control name.
  const std::string value = core::ReadConfigValue("超级列表框"_gbk, DownloadListName());
  EXPECT_EQ(core::Base64Decode(value),
            EncodeListText({Row("亅.zip"_gbk), Row("b.zip", "http://d.example/b.zip")}));

  // An empty list is saved as empty text and loads as no rows.
  RowList empty(CompletedListName(), DownloadColumn::kCount);
  ASSERT_TRUE(SaveListRows(empty));
  EXPECT_EQ(core::ReadConfigValue("超级列表框"_gbk, CompletedListName(), "missing"), "");
  EXPECT_EQ(LoadListRows(empty), 0);
}

TEST_F(SavedListsTest, FiveThousandRowsLoadBackWhole) {
  RowList list(CompletedListName(), DownloadColumn::kCount);
  Rows rows;
  for (int i = 0; i < 5000; ++i) {
    auto cells =
        Row("文件"_gbk + std::to_string(i) + ".bin", "http://d.example/" + std::to_string(i));
    cells[0] = std::to_string(i + 1);
    rows.push_back(cells);
  }
  list.AppendRows(rows);
  ASSERT_TRUE(SaveListRows(list));
  ASSERT_GT(core::ReadConfigValue("超级列表框"_gbk, CompletedListName()).size(), 10239u);

  RowList loaded(CompletedListName(), DownloadColumn::kCount);
  ASSERT_EQ(LoadListRows(loaded), 5000);
  EXPECT_EQ(loaded.RowAt(4999)->Cells, rows[4999]);
  EXPECT_EQ(loaded.RowAt(0)->Cells, rows[0]);
}

TEST_F(SavedListsTest, AValueThatBreaksOffYieldsTheRowsBeforeTheBreak) {
  const std::string text = EncodeListText({Row("a"), Row("b")});
  std::string value = core::Base64Encode(text.substr(0, text.size() - 10));
  ASSERT_TRUE(core::WriteConfigValue("超级列表框"_gbk, DownloadListName(), value));
  RowList loaded(DownloadListName(), DownloadColumn::kCount);
  EXPECT_EQ(LoadListRows(loaded), 2);
  EXPECT_EQ(loaded.CellAt(0, 1), "a");
  EXPECT_EQ(loaded.CellAt(1, 1), "b");
}

TEST_F(SavedListsTest, SettingsDefaultOnFirstStartAndRoundTrip) {
  api::TransferSwitches switches;
  switches.ResumeDownloads = true;  // changed by LoadSettings
  DownloadSettings first = LoadSettings(DownloadSettings{}, switches);
  EXPECT_FALSE(first.SmartKeExtension);
  EXPECT_FALSE(first.ResumeDownloads);
  EXPECT_FALSE(first.UseFixedDownloadDir);
  EXPECT_EQ(first.FixedDownloadDir, dir_ + "/download/");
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

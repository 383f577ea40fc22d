// The progress display of the running download: what one refresh shows, the once-a-second
// throttle, the remembered figures of the final refresh, unknown sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/client.h"
#include "core/text.h"
#include "transfer/download_row.h"
#include "transfer/download_service.h"
#include "transfer/row_list.h"
#include "transfer/transfer_ui.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

class StatusUi : public TransferUi {
 public:
  void SetStatusText(int part, const std::string& text) override { status[part] = text; }
  void SetStatusTip(int part, const std::string& tip) override { tips[part] = tip; }
  void ProgressShown(const ProgressView& view) override { shown.push_back(view); }
  std::string status[4];
  std::string tips[4];
  std::vector<ProgressView> shown;
};

class ProgressTest : public ::testing::Test {
 protected:
  RowList downloads_{DownloadListName(), DownloadColumn::kCount};
  RowList completed_{CompletedListName(), DownloadColumn::kCount};
  StatusUi ui_;
  void SetUp() override {
    service_.SetTickSource([this] { return now_; });
  }

  std::int64_t now_ = 5000;  // the fake clock of the refresh throttle, in ms
  api::TransferSwitches switches_;
  DownloadService service_{downloads_, completed_, ui_, switches_};
};

TEST_F(ProgressTest, TheFirstRefreshDrawsSizesTooltipAndAverageSpeed) {
  EXPECT_EQ(service_.Progress().LastRefreshTick, 0);
  service_.ShowDownloadProgress(3221225472LL, 1073741824LL, 2000, 1048576);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.status[StatusPart::kSizes], "3 GB/1 GB");
  EXPECT_EQ(ui_.tips[StatusPart::kSizes], "3221225472/1073741824");
  EXPECT_EQ(ui_.status[StatusPart::kSpeed], "512 KB/s");
  EXPECT_EQ(ui_.shown[0].total, 3221225472LL);
  EXPECT_FALSE(ui_.shown[0].final);
  EXPECT_NE(service_.Progress().LastRefreshTick, 0);
}

TEST_F(ProgressTest, CallsWithinASecondAreRememberedForTheFinalRefresh) {
  service_.ShowDownloadProgress(1000, 100, 50, 100);
  ASSERT_EQ(ui_.shown.size(), 1u);
  const std::int64_t drawnAt = service_.Progress().LastRefreshTick;
  // A call 999 ms later falls inside the second after that refresh.
  now_ += 999;
  service_.ShowDownloadProgress(1000, 600, 60, 600);
  EXPECT_EQ(ui_.shown.size(), 1u);  // nothing drawn
  EXPECT_EQ(ui_.status[StatusPart::kSizes], "1000 B/100 B");
  DownloadService::DownloadProgress snapshot = service_.Progress();
  EXPECT_EQ(snapshot.TotalSize, 1000);
  EXPECT_EQ(snapshot.ReceivedSize, 600);
  EXPECT_EQ(snapshot.ElapsedMs, 60);
  EXPECT_EQ(snapshot.IntervalBytes, 600);
  EXPECT_EQ(snapshot.LastRefreshTick, drawnAt);

  // A second after the last refresh the next call draws again.
  now_ += 1;
  service_.ShowDownloadProgress(1000, 900, 80, 900);
  EXPECT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.status[StatusPart::kSizes], "1000 B/900 B");
  EXPECT_EQ(service_.Progress().LastRefreshTick, now_);

  // The final refresh: total, received and bytes all the remembered total, unthrottled.
  service_.ShowDownloadProgress(0, 0, 0, 0);
  ASSERT_EQ(ui_.shown.size(), 3u);
  EXPECT_TRUE(ui_.shown.back().final);
  EXPECT_EQ(ui_.status[StatusPart::kSizes], "1000 B/1000 B");
  EXPECT_EQ(ui_.tips[StatusPart::kSizes], "1000/1000");
  EXPECT_EQ(ui_.status[StatusPart::kSpeed], "12.21 KB/s");  // 1000 * 1000 / 80
}

TEST_F(ProgressTest, AnUnannouncedSizeShowsTheBytesReceived) {
  service_.ShowDownloadProgress(0, 5000, 100, 5000);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.status[StatusPart::kSizes], "未知/4.88 KB"_gbk);
  EXPECT_EQ(ui_.shown[0].total, 0);
  EXPECT_EQ(ui_.shown[0].received, 5000);
}

}  // namespace
}  // namespace qitong::transfer

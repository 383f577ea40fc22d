// The progress events of the running download: what one refresh tells, the once-a-second
// throttle, the remembered figures of the final refresh, unknown sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/client.h"
#include "transfer/download_service.h"
#include "transfer/item_list.h"
#include "transfer/transfer_events.h"

namespace qitong::transfer {
namespace {

class ProgressEvents : public DownloadEvents {
 public:
  void Progress(const ProgressSnapshot& progress) override { shown.push_back(progress); }
  std::vector<ProgressSnapshot> shown;
};

class ProgressTest : public ::testing::Test {
 protected:
  DownloadList downloads_{DownloadListName()};
  DownloadList completed_{CompletedListName()};
  ProgressEvents ui_;
  void SetUp() override {
    service_.SetTickSource([this] { return now_; });
  }

  std::int64_t now_ = 5000;  // the fake clock of the refresh throttle, in ms
  api::TransferSwitches switches_;
  DownloadService service_{downloads_, completed_, ui_, switches_};
};

TEST_F(ProgressTest, TheFirstRefreshTellsSizesAndAverageSpeed) {
  EXPECT_EQ(service_.Progress().LastRefreshTick, 0);
  service_.ShowDownloadProgress(3221225472LL, 1073741824LL, 2000, 1048576);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].Total, 3221225472LL);
  EXPECT_EQ(ui_.shown[0].Received, 1073741824LL);
  EXPECT_EQ(ui_.shown[0].Speed, 524288);
  EXPECT_FALSE(ui_.shown[0].Final);
  EXPECT_NE(service_.Progress().LastRefreshTick, 0);
}

TEST_F(ProgressTest, CallsWithinASecondAreRememberedForTheFinalRefresh) {
  service_.ShowDownloadProgress(1000, 100, 50, 100);
  ASSERT_EQ(ui_.shown.size(), 1u);
  const std::int64_t drawnAt = service_.Progress().LastRefreshTick;
  // A call 999 ms later falls inside the second after that refresh.
  now_ += 999;
  service_.ShowDownloadProgress(1000, 600, 60, 600);
  EXPECT_EQ(ui_.shown.size(), 1u);  // nothing told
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
  EXPECT_EQ(ui_.shown.back().Received, 900);
  EXPECT_EQ(service_.Progress().LastRefreshTick, now_);

  // The final refresh: total, received and bytes all the remembered total, unthrottled.
  service_.ShowDownloadProgress(0, 0, 0, 0);
  ASSERT_EQ(ui_.shown.size(), 3u);
  EXPECT_TRUE(ui_.shown.back().Final);
  EXPECT_EQ(ui_.shown.back().Total, 1000);
  EXPECT_EQ(ui_.shown.back().Received, 1000);
  EXPECT_EQ(ui_.shown.back().Speed, 12500);  // 1000 * 1000 / 80
}

TEST_F(ProgressTest, AnUnannouncedSizeShowsTheBytesReceived) {
  service_.ShowDownloadProgress(0, 5000, 100, 5000);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].Total, 0);
  EXPECT_EQ(ui_.shown[0].Received, 5000);
}

}  // namespace
}  // namespace qitong::transfer

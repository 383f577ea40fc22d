// Tests of AppState's shared parts: the guarded progress snapshot and the worker-thread slot.
#include "core/app_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace qitong::core {
namespace {

TEST(AppState, StartsEmptyAndIsOneRecord) {
  AppState fresh;
  EXPECT_TRUE(fresh.SessionCookie.empty());
  EXPECT_FALSE(fresh.DownloadRunning);
  EXPECT_EQ(fresh.CurrentDownloadRow, 0);
  EXPECT_EQ(fresh.ProgressSnapshot.Get().TotalSize, 0);
  EXPECT_FALSE(fresh.UploadThread.Running());
  EXPECT_EQ(&App(), &App());
}

TEST(Guarded, ReadModifyWriteFromManyThreadsLosesNothing) {
  Guarded<DownloadProgress> progress;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        progress.Update([](DownloadProgress& p) {
          p.ReceivedSize += 1;
          p.IntervalBytes += 2;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(progress.Get().ReceivedSize, 4000);
  EXPECT_EQ(progress.Get().IntervalBytes, 8000);
  progress.Set({5'000'000'000LL, 1, 2, 3, 4});  // sizes are 64-bit
  EXPECT_EQ(progress.Get().TotalSize, 5'000'000'000LL);
}

TEST(WorkerThreadSlot, RunsOneWorkerAtATimeAndStopsItOnRequest) {
  WorkerThreadSlot slot;
  std::mutex mutex;
  std::condition_variable started;
  bool hasStarted = false;
  ASSERT_TRUE(slot.Start([&](const std::atomic<bool>& stop) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      hasStarted = true;
    }
    started.notify_all();
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    started.wait(lock, [&] { return hasStarted; });
  }
  EXPECT_TRUE(slot.Running());
  EXPECT_FALSE(slot.Start([](const std::atomic<bool>&) {}));  // one at a time
  slot.RequestStop();
  slot.Join();
  EXPECT_FALSE(slot.Running());

  // A finished worker frees the slot for the next one.
  int runs = 0;
  ASSERT_TRUE(slot.Start([&](const std::atomic<bool>& stop) { runs += stop ? 100 : 1; }));
  slot.Join();
  ASSERT_TRUE(slot.Start([&](const std::atomic<bool>&) { runs += 1; }));
  slot.Join();
  EXPECT_EQ(runs, 2);
}

TEST(WorkerThreadSlot, DestructionStopsARunningWorker) {
  std::atomic<bool> ended{false};
  {
    WorkerThreadSlot slot;
    slot.Start([&](const std::atomic<bool>& stop) {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

TEST(ReleaseAppState, StopsTheUploadWorkerAndEmptiesTexts) {
  std::atomic<bool> ended{false};
  App().SessionCookie = "a=1";
  App().FileListJson = "{}";
  ASSERT_TRUE(App().UploadThread.Start([&](const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = true;
  }));
  const std::string runDir = App().RunDir;
  ReleaseAppState();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(App().UploadThread.Running());
  EXPECT_TRUE(App().SessionCookie.empty());
  EXPECT_TRUE(App().FileListJson.empty());
  ReleaseAppState();  // twice is harmless
  App().RunDir = runDir;
}

}  // namespace
}  // namespace qitong::core

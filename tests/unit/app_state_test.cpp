// Tests of the core's thread tools (a value guarded by a lock, the worker-thread slot) and of the
// process-wide run directory.
#include "core/worker_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "core/run_dir.h"
#include "transfer/download_service.h"

namespace qitong::core {
namespace {

using DownloadProgress = transfer::DownloadService::DownloadProgress;

// A slot that never had a worker must accept RequestStop and Join and return at once, so cleanup
// code can call both without first asking Running.
TEST(WorkerThreadSlot, StartsEmpty) {
  WorkerThreadSlot slot;
  EXPECT_FALSE(slot.Running());
  slot.RequestStop();  // nothing to stop or to wait for
  slot.Join();
  EXPECT_FALSE(slot.Running());
  Guarded<DownloadProgress> progress;
  EXPECT_EQ(progress.Get().TotalSize, 0);
}

// Four threads make 1000 updates each, so the totals must be exactly 4000 and 4 * 1000 * 2 = 8000.
// Update has to hold the lock across the whole read and write; one lost step would leave a total
// short.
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
  // The totals are final only once each thread has ended, and destroying a std::thread that is
  // still joinable would terminate the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(progress.Get().ReceivedSize, 4000);
  EXPECT_EQ(progress.Get().IntervalBytes, 8000);
  // 5,000,000,000 is above 2^32, so a 32-bit field would read back 705,032,704 instead.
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
    // The predicate covers a worker that signals before this wait begins, as well as spurious
    // wake-ups. After it the worker is known to be running and stays in its loop until a stop is
    // requested, so the next two checks don't depend on timing.
    started.wait(lock, [&] { return hasStarted; });
  }
  EXPECT_TRUE(slot.Running());
  EXPECT_FALSE(slot.Start([](const std::atomic<bool>&) {}));  // one at a time
  slot.RequestStop();
  slot.Join();
  EXPECT_FALSE(slot.Running());

  // A finished worker frees the slot for the next one.
  int runs = 0;
  // The earlier RequestStop must not carry over to this worker. With a stale flag it would add
  // 100, and runs would end at 101 rather than 2.
  ASSERT_TRUE(slot.Start([&](const std::atomic<bool>& stop) { runs += stop ? 100 : 1; }));
  slot.Join();
  ASSERT_TRUE(slot.Start([&](const std::atomic<bool>&) { runs += 1; }));
  slot.Join();
  EXPECT_EQ(runs, 2);
}

TEST(WorkerThreadSlot, DestructionStopsARunningWorker) {
  // Declared outside the inner block so that it outlives the slot, whose worker writes to it
  // through a reference.
  std::atomic<bool> ended{false};
  {
    WorkerThreadSlot slot;
    // Nothing here calls RequestStop or Join, so the destructor must do the work of both: without
    // the request the loop would never end, and without the wait ended could still be false when
    // it is checked.
    slot.Start([&](const std::atomic<bool>& stop) {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

TEST(RunDir, EndsInOneSlashAndEmptyStaysEmpty) {
  // The run directory is shared by the whole process, so the old value is put back at the end for
  // tests that run later.
  const std::string saved = RunDir();
  SetRunDir("/tmp/qitong");
  EXPECT_EQ(RunDir(), "/tmp/qitong/");
  SetRunDir("/tmp/qitong/");
  EXPECT_EQ(RunDir(), "/tmp/qitong/");
  // Adding a slash to an empty directory would turn it into "/", the file system root.
  SetRunDir("");
  EXPECT_EQ(RunDir(), "");
  SetRunDir(saved);
}

}  // namespace
}  // namespace qitong::core

// The listing worker threads: a fixed set of threads taking tasks from one queue.
#include "api/listing_workers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qitong::api {

namespace {

class ListingWorkerSet {
 public:
  ListingWorkerSet() {
    for (int i = 0; i < kListingWorkers; ++i) std::thread([this] { Work(); }).detach();
  }

  void Run(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

void RunOnListingWorker(std::function<void()> task) {
  // Never destroyed: the threads wait on its queue until the process ends, and no static
  // destructor may pull it away from under them.
  static ListingWorkerSet* workers = new ListingWorkerSet();
  workers->Run(std::move(task));
}

}  // namespace qitong::api

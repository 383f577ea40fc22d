// The worker-thread slot.
#include "core/worker_thread.h"

namespace qitong::core {

WorkerThreadSlot::~WorkerThreadSlot() {
  RequestStop();
  Join();
}

bool WorkerThreadSlot::Start(std::function<void(const std::atomic<bool>& stopRequested)> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // a finished worker that nobody joined yet
  stop_ = false;
  running_ = true;
  try {
    thread_ = std::thread([this, work = std::move(work)] {
      work(stop_);
      running_ = false;
    });
  } catch (...) {  // no thread could be made: report it as "not started"
    running_ = false;
    return false;
  }
  return true;
}

bool WorkerThreadSlot::Running() const { return running_; }

void WorkerThreadSlot::RequestStop() { stop_ = true; }

void WorkerThreadSlot::Join() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    worker = std::move(thread_);
  }
  worker.join();
}

}  // namespace qitong::core

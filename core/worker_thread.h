// Small thread tools of the core: a value guarded by a lock, and a slot that owns at most one
// worker thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace qitong::core {

// A value of type T that several threads read and write as a whole under a lock.
template <typename T>
class Guarded {
 public:
  T Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
  }
  // Runs `change(value)` under the lock, for read-modify-write.
  template <typename F>
  void Update(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// Owns at most one worker thread (the upload worker). Start and RequestStop/Join may be called
// from any thread; the worker's function gets a stop flag to poll and must return soon after it
// is set (threads are never killed). The destructor stops and joins a running worker.
class WorkerThreadSlot {
 public:
  WorkerThreadSlot() = default;
  WorkerThreadSlot(const WorkerThreadSlot&) = delete;
  WorkerThreadSlot& operator=(const WorkerThreadSlot&) = delete;
  ~WorkerThreadSlot();

  // Starts `work` on a new thread unless a worker is running; false when one is (nothing
  // started). A finished worker that was not joined yet is joined first.
  bool Start(std::function<void(const std::atomic<bool>& stopRequested)> work);

  // True from a successful Start until the worker's function has returned (the "handle is not
  // 0" test).
  bool Running() const;

  // Asks the running worker to end; returns at once.
  void RequestStop();

  // Waits until the worker has ended. Must not be called from the worker itself (it then returns
  // without waiting).
  void Join();

 private:
  mutable std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

}  // namespace qitong::core

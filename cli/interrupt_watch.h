// InterruptWatch: Ctrl-C and SIGTERM during a long command of the command-line client, turned
// into a cooperative stop of the work under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qitong::cli {

// While one exists, SIGINT and SIGTERM only set a flag (nothing else is safe in a signal
// handler); a watcher thread sees the flag within about 50 ms and calls `onInterrupt` once, on
// that thread. `onInterrupt` must be safe to call from another thread (an abort token, a
// worker's stop). The destructor joins the watcher and puts the previous handlers back.
// One at a time per process; construct and destroy on the same thread.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> onInterrupt);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once a signal arrived since the last watch was created; stays readable after the
  // watch is gone, until the next one starts.
  static bool Interrupted();

 private:
  std::function<void()> onInterrupt_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::condition_variable wakeUp_;  // ends the watcher's wait when the watch ends
  std::thread watcher_;
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
};

}  // namespace qitong::cli

// InterruptWatch: the signal flag, the watcher thread and the restoring of the handlers.
#include "cli/interrupt_watch.h"

#include <chrono>
#include <csignal>

namespace qitong::cli {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
  interrupted.store(false);
  previousInt_ = std::signal(SIGINT, OnInterrupt);
  previousTerm_ = std::signal(SIGTERM, OnInterrupt);
  watcher_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_.load()) {
      if (interrupted.load()) {
        lock.unlock();
        onInterrupt_();
        return;
      }
      // The signal handler cannot notify (not async-signal-safe), so the flag is polled; the
      // end of the watch does notify, so that a finished command never waits out a poll.
      wakeUp_.wait_for(lock, std::chrono::milliseconds(50));
    }
  });
}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.store(true);
  }
  wakeUp_.notify_all();
  watcher_.join();
  if (previousInt_ != SIG_ERR) std::signal(SIGINT, previousInt_);
  if (previousTerm_ != SIG_ERR) std::signal(SIGTERM, previousTerm_);
}

bool InterruptWatch::Interrupted() { return interrupted.load(); }

}  // namespace qitong::cli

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
    while (!done_.load()) {
      if (interrupted.load()) {
        onInterrupt_();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

InterruptWatch::~InterruptWatch() {
  done_.store(true);
  watcher_.join();
  if (previousInt_ != SIG_ERR) std::signal(SIGINT, previousInt_);
  if (previousTerm_ != SIG_ERR) std::signal(SIGTERM, previousTerm_);
}

bool InterruptWatch::Interrupted() { return interrupted.load(); }

}  // namespace qitong::cli

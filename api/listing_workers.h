// The worker threads that make the requests of folder listings.
#pragma once

#include <functional>

namespace qitong::api {

// Number of listing worker threads: also the most requests one listing has under way at once.
inline constexpr int kListingWorkers = 6;

// Runs `task` on one of the listing worker threads, tasks in the order they were given. The
// threads are made on first use and live as long as the process: they wait idle between
// listings, so whatever a thread keeps from one request to the next (its connections) serves the
// next listing too. A task must not wait for another task. Any thread.
void RunOnListingWorker(std::function<void()> task);

}  // namespace qitong::api

// A stop switch that one thread pulls to end the requests another thread is waiting on.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace qitong::net {

// Thread rules: Abort, Reset and IsAborted may be called from any thread at any time. A transfer
// watching the token (net/curl_transfer.h) ends within moments of Abort, even while the peer
// sends nothing; it then reports TransferError::kAborted and the request routines return what a
// failed request returns (empty bytes, status 0). The token stays aborted until Reset, so every
// later request that watches it ends at once. The owner keeps the token alive for as long as
// any transfer may watch it.
class AbortToken {
 public:
  AbortToken() = default;
  AbortToken(const AbortToken&) = delete;
  AbortToken& operator=(const AbortToken&) = delete;

  void Abort();
  void Reset();
  bool IsAborted() const { return aborted_.load(std::memory_order_acquire); }

 private:
  friend class CurlTransfer;
  // A running transfer registers its wake-up handle (a libcurl multi handle) while it waits.
  void Attach(void* multiHandle) const;
  void Detach(void* multiHandle) const;

  std::atomic<bool> aborted_{false};
  mutable std::mutex mutex_;
  mutable std::vector<void*> waiting_;
};

// Makes `token` the calling thread's current abort token for the lifetime of this object: every
// request made on this thread meanwhile (WebRequest, InetRequest, any CurlTransfer) watches it,
// so a worker can stop requests that deeper layers make on its behalf. Scopes nest; the previous
// token comes back when the scope ends. Create and destroy on the same thread. `token` may be
// nullptr (no token for the scope).
class ScopedAbortToken {
 public:
  explicit ScopedAbortToken(const AbortToken* token);
  ~ScopedAbortToken();
  ScopedAbortToken(const ScopedAbortToken&) = delete;
  ScopedAbortToken& operator=(const ScopedAbortToken&) = delete;

 private:
  const AbortToken* previous_;
};

// The calling thread's current abort token; nullptr when none is set.
const AbortToken* CurrentAbortToken();

// Whether the calling thread has a current abort token and it has been pulled: work that makes
// no request of its own (reading, handing rows on) asks this to stop with the requests.
bool CurrentThreadAborted();

}  // namespace qitong::net

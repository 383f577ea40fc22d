// The abort token: a sticky stop flag that wakes the transfers waiting on it.
#include "net/abort_token.h"

#include <algorithm>

#include <curl/curl.h>

namespace qitong::net {
namespace {
thread_local const AbortToken* currentToken = nullptr;
}  // namespace

void AbortToken::Abort() {
  aborted_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  // curl_multi_wakeup is the one libcurl call that may come from another thread; a transfer
  // detaches under this lock before it destroys its handle.
  for (void* multi : waiting_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void AbortToken::Reset() { aborted_.store(false, std::memory_order_release); }

void AbortToken::Attach(void* multiHandle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.push_back(multiHandle);
}

void AbortToken::Detach(void* multiHandle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(waiting_.begin(), waiting_.end(), multiHandle);
  if (found != waiting_.end()) waiting_.erase(found);
}

ScopedAbortToken::ScopedAbortToken(const AbortToken* token) : previous_(currentToken) {
  currentToken = token;
}

ScopedAbortToken::~ScopedAbortToken() { currentToken = previous_; }

const AbortToken* CurrentAbortToken() { return currentToken; }

bool CurrentThreadAborted() { return currentToken != nullptr && currentToken->IsAborted(); }

}  // namespace qitong::net

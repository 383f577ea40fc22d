// Secrets in this process's memory: kept out of core dumps, and wiped where a buffer held one.
#pragma once

#include <string>

namespace qitong::platform {

// Marks the process not dumpable (prctl PR_SET_DUMPABLE 0) for the rest of its life: a crash
// writes no core file, so no password, session cookie or share password held in memory lands on
// disk, and processes of the same user can no longer attach to it or read its memory through
// /proc. The front ends call it first thing, as they hold a session cookie, and a password
// while logging in, for their whole life. True when the mark is set. Any thread.
bool KeepSecretsOutOfDumps();

// Whether the process is marked not dumpable (tests).
bool SecretsAreKeptOutOfDumps();

// Overwrites every byte of `secret`, in a way the compiler may not leave out, and empties it.
// For buffers that held a password once they are no longer needed.
void WipeSecret(std::string& secret);

// Wipes a text (WipeSecret) when the scope ends, on every way out of it.
class WipeAtScopeEnd {
 public:
  explicit WipeAtScopeEnd(std::string& secret) : secret_(secret) {}
  ~WipeAtScopeEnd() { WipeSecret(secret_); }
  WipeAtScopeEnd(const WipeAtScopeEnd&) = delete;
  WipeAtScopeEnd& operator=(const WipeAtScopeEnd&) = delete;

 private:
  std::string& secret_;
};

}  // namespace qitong::platform

#pragma once
// What the test support waits for right now, by name, for the test main's
// bound on a test that runs in its own process: when the bound passes, the
// failure names the wait the test hangs in. A WaitingFor names one wait for
// its scope and gives the previous name back when it ends; scopes nest on
// one thread. Header-only, so that the test main and the test support share
// it without linking each other.
#include <atomic>

namespace platform::testing {

inline std::atomic<const char*> currentWait{nullptr};

class WaitingFor {
public:
  explicit WaitingFor(const char* what) : previous_(currentWait.exchange(what)) {}
  ~WaitingFor() { currentWait.store(previous_); }
  WaitingFor(const WaitingFor&) = delete;
  WaitingFor& operator=(const WaitingFor&) = delete;

private:
  const char* const previous_;
};

}  // namespace platform::testing

#pragma once
// A JavaScript call in flight: settled once, by whichever thread ends it
// first (later outcomes are ignored), and readable from any thread.
#include <optional>

#include "platform/locking/Mutex.h"
#include "platform/modulehost/CallOutcome.h"

namespace platform {

class PendingCall {
public:
  void settle(CallOutcome outcome) EXCLUDES(mutex_);
  bool isSettled() const EXCLUDES(mutex_);
  std::optional<CallOutcome> outcome() const EXCLUDES(mutex_);

private:
  mutable Mutex mutex_;
  std::optional<CallOutcome> outcome_ GUARDED_BY(mutex_);
};

}  // namespace platform

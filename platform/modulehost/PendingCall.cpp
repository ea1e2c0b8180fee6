/*
 * Stores a call's outcome under a mutex. settle keeps only the first outcome, and readers get
 * copies of it.
 */
#include "platform/modulehost/PendingCall.h"

namespace platform {

void PendingCall::settle(CallOutcome outcome) {
  MutexLock lock(mutex_);
  if (!outcome_) outcome_ = std::move(outcome);
}

bool PendingCall::isSettled() const {
  MutexLock lock(mutex_);
  return outcome_.has_value();
}

std::optional<CallOutcome> PendingCall::outcome() const {
  MutexLock lock(mutex_);
  return outcome_;
}

}  // namespace platform

#include "platform/modulehost/Promise.h"

namespace platform {

void PendingCall::settle(CallOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (!outcome_) outcome_ = std::move(outcome);
}

bool PendingCall::isSettled() const {
  std::lock_guard lock(mutex_);
  return outcome_.has_value();
}

std::optional<CallOutcome> PendingCall::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

void Promise::resolve(Value value) const { call_->settle(CallOutcome::resolved(std::move(value))); }

void Promise::reject(const std::string& code, const std::string& message) const {
  call_->settle(CallOutcome::rejected(code, message));
}

void Promise::reject(const ModuleException& exception) const { reject(exception.code(), exception.reason()); }

}  // namespace platform

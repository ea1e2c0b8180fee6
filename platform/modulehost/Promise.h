#pragma once
// The promise of an asynchronous module function. It may be settled from any
// thread, once: the first resolve or reject wins, later ones are ignored.
// Copies share one promise.
#include <memory>

#include "platform/modulehost/CallOutcome.h"
#include "platform/modulehost/ModuleException.h"
#include "platform/modulehost/PendingCall.h"

namespace platform {

class Promise {
public:
  explicit Promise(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}

  void resolve(Value value = nullptr) const;
  void reject(const std::string& code, const std::string& message) const;
  void reject(const ModuleException& exception) const;
  bool isSettled() const { return call_->isSettled(); }

private:
  std::shared_ptr<PendingCall> call_;
};

}  // namespace platform

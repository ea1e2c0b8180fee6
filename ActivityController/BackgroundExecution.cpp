/*
 * Wraps one UIKit background task: begin starts it, end releases it at most once, and expiry ends
 * it after the caller's handler has run.
 */
#include "ActivityController/BackgroundExecution.h"

#include "platform/dispatch/ThreadChecker.h"

namespace tessaly {

std::shared_ptr<BackgroundExecution> BackgroundExecution::begin(std::function<void()> expirationHandler) {
  CHECK_ON_MAIN_THREAD();
  auto execution = std::shared_ptr<BackgroundExecution>(new BackgroundExecution);
  auto& app = platform::Application::shared();
  // The expiration closure captures only a weak reference, so it does not keep the object alive;
  // once the object is freed, expiry does nothing.
  const std::weak_ptr<BackgroundExecution> weak = execution;
  execution->identifier_ =
      app.beginBackgroundTask(kCoverBackgroundTaskName, [weak, expirationHandler = std::move(expirationHandler)] {
        auto held = weak.lock();
        if (!held) return;
        held->didExpire_ = true;
        if (expirationHandler) expirationHandler();
        held->end();
      });
  return execution;
}

void BackgroundExecution::end() {
  CHECK_ON_MAIN_THREAD();
  if (identifier_ == platform::kInvalidBackgroundTask) return;
  platform::Application::shared().endBackgroundTask(identifier_);
  // Resetting the identifier turns any later end into a no-op, including the one that runs after
  // expiry.
  identifier_ = platform::kInvalidBackgroundTask;
}

bool BackgroundExecution::didExpire() const {
  CHECK_ON_MAIN_THREAD();
  return didExpire_;
}

}  // namespace tessaly

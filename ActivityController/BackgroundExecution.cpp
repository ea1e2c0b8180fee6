#include "ActivityController/BackgroundExecution.h"

#include "platform/dispatch/Fatal.h"

namespace tessaly {

std::shared_ptr<BackgroundExecution> BackgroundExecution::begin(std::function<void()> expirationHandler) {
  platform::assertMainThread();
  auto execution = std::shared_ptr<BackgroundExecution>(new BackgroundExecution);
  auto& app = platform::Application::shared();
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
  platform::assertMainThread();
  if (identifier_ == platform::kInvalidBackgroundTask) return;
  platform::Application::shared().endBackgroundTask(identifier_);
  identifier_ = platform::kInvalidBackgroundTask;
}

bool BackgroundExecution::didExpire() const {
  platform::assertMainThread();
  return didExpire_;
}

}  // namespace tessaly

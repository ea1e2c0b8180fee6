#pragma once
// Background time for cover work: one UIKit background task named
// "LiveActivityCover" per object. Main thread only (checked); UIKit calls
// the expiration handler there too, so the object is only ever touched on
// the main thread and has no lock. On expiry
// the object notes it, runs the caller's handler and then ends its task.
#include <functional>
#include <memory>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/Application.h"

namespace tessaly {

inline constexpr const char* kCoverBackgroundTaskName = "LiveActivityCover";

class BackgroundExecution : public std::enable_shared_from_this<BackgroundExecution> {
public:
  MAIN_THREAD_ONLY static std::shared_ptr<BackgroundExecution> begin(std::function<void()> expirationHandler);
  MAIN_THREAD_ONLY void end();

  MAIN_THREAD_ONLY bool didExpire() const;

private:
  BackgroundExecution() = default;

  platform::BackgroundTaskIdentifier identifier_ = platform::kInvalidBackgroundTask;
  bool didExpire_ = false;
};

}  // namespace tessaly

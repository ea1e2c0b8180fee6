#pragma once
// The notifications package's application-delegate subscriber, as a
// stand-in: when the app will finish launching it makes the package's shared
// notification-center manager the center's delegate, as the package does, so
// that a delegate installed later finds the manager as the one before it.
// It answers no other callback. Main thread only.
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class NotificationsAppDelegateSubscriber final : public AppDelegateSubscriber {
public:
  MAIN_THREAD_ONLY bool willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) override;
};

}  // namespace platform

#pragma once
// The proxy between the user-notification center and the delegate the app
// had before: an application-delegate subscriber that, at launch, takes the
// center's delegate role and keeps the earlier delegate weakly. It stores
// the payload of every notification response, hands notifications that
// carry the messaging service's key "itbl" to its client library, keeps the
// notifications module's manager informed of every response (exactly once,
// whether or not the manager was the earlier delegate), passes everything
// on to the earlier delegate, and reports remote notifications to
// JavaScript. Main thread only, like every callback that reaches it.
#include <memory>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/AppDelegateSubscriber.h"
#include "platform/usernotifications/UserNotificationCenterDelegate.h"

namespace tessaly {

inline constexpr platform::NotificationPresentationOptions kDefaultForegroundPresentation =
    platform::kPresentationBadge | platform::kPresentationSound | platform::kPresentationBanner |
    platform::kPresentationList;

class IterableDelegate final : public platform::AppDelegateSubscriber,
                               public platform::UserNotificationCenterDelegate,
                               public std::enable_shared_from_this<IterableDelegate> {
public:
  IterableDelegate();

  MAIN_THREAD_ONLY bool didFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;

  // Any thread: a constant answer.
  bool responds(Callback) const override { return true; }
  MAIN_THREAD_ONLY void willPresent(platform::UserNotificationCenter& center, const platform::UserNotification& notification,
                   PresentationCompletion completion) override;
  MAIN_THREAD_ONLY void didReceive(platform::UserNotificationCenter& center, const platform::NotificationResponse& response,
                  ResponseCompletion completion) override;

  MAIN_THREAD_ONLY void didRegisterForRemoteNotifications(platform::Application& app,
                                         const std::vector<std::uint8_t>& deviceToken) override;
  MAIN_THREAD_ONLY void didReceiveRemoteNotification(platform::Application& app, const platform::Json& userInfo,
                                    FetchCompletion completion) override;
  MAIN_THREAD_ONLY void didFailToRegisterForRemoteNotifications(platform::Application& app, const platform::Error& error) override;

  MAIN_THREAD_ONLY std::shared_ptr<platform::UserNotificationCenterDelegate> previousDelegate() const {
    CHECK_ON_MAIN_THREAD();
    return previousDelegate_.lock();
  }

private:
  std::weak_ptr<platform::UserNotificationCenterDelegate> previousDelegate_;
  const std::shared_ptr<platform::UserNotificationCenterDelegate> notificationsManager_;
};

}  // namespace tessaly

/*
 * Makes the shared notification-center manager the current user notification center's delegate
 * when the app will finish launching, on the main thread, and lets the launch go on.
 */
#include "platform/vendors/NotificationsAppDelegateSubscriber.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/NotificationCenterManager.h"

namespace platform {

bool NotificationsAppDelegateSubscriber::willFinishLaunching(Application&, const std::optional<LaunchOptions>&) {
  CHECK_ON_MAIN_THREAD();
  UserNotificationCenter::current().setDelegate(NotificationCenterManager::shared());
  return true;
}

}  // namespace platform

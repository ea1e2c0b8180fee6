#include "platform/vendors/NotificationsAppDelegateSubscriber.h"

#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/NotificationCenterManager.h"

namespace platform {

bool NotificationsAppDelegateSubscriber::willFinishLaunching(Application&, const std::optional<LaunchOptions>&) {
  UserNotificationCenter::current().setDelegate(NotificationCenterManager::shared());
  return true;
}

}  // namespace platform

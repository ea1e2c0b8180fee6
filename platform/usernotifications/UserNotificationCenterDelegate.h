#pragma once
// The user-notification center's delegate protocol. Both callbacks are
// optional: a delegate says which it implements through responds(), and the
// center (or a proxy that forwards to a delegate) calls only those. The
// completion handlers may be called later and from any thread, once.
// Callbacks arrive on the main thread, the caller's promise (the center
// checks its present() and respond()). Not a runtime object of its own, so
// that an application-delegate subscriber can take this role too.
#include <functional>

#include "platform/usernotifications/UserNotificationTypes.h"

namespace platform {

class UserNotificationCenter;

class UserNotificationCenterDelegate {
public:
  virtual ~UserNotificationCenterDelegate() = default;
  enum class Callback { WillPresent, DidReceive };
  using PresentationCompletion = std::function<void(NotificationPresentationOptions)>;
  using ResponseCompletion = std::function<void()>;

  virtual bool responds(Callback callback) const = 0;

  // A notification arrives while the app is in the foreground.
  virtual void willPresent(UserNotificationCenter& center, const UserNotification& notification,
                           PresentationCompletion completion) {}
  // The user responded to a notification (opened it or chose an action).
  virtual void didReceive(UserNotificationCenter& center, const NotificationResponse& response,
                          ResponseCompletion completion) {}
};

}  // namespace platform

#pragma once
// The user-notification center. It holds its delegate weakly: the delegate
// lives as long as its owner keeps it, and the center then reads as having
// none. The system side (tests, the runner) delivers notifications through
// it: present() for one that arrives while the app is in the foreground,
// respond() for the user's response. Each calls the delegate when it
// implements the callback, else answers as the phone does (nothing is
// presented; a response completes at once). The options the delegate
// answered and the completions that ran are recorded. The delegate is read
// and set on any thread; present() and respond() belong to the main thread
// (checked) and call the delegate outside the center's lock.
#include <memory>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/locking/Mutex.h"
#include "platform/usernotifications/UserNotificationCenterDelegate.h"

namespace platform {

struct NotificationDelivery {
  enum class Kind { Presented, ResponseCompleted };
  Kind kind = Kind::Presented;
  std::string identifier;                       // the notification's request identifier
  NotificationPresentationOptions options = 0;  // for Presented
};

class UserNotificationCenter {
public:
  static UserNotificationCenter& current();

  std::shared_ptr<UserNotificationCenterDelegate> delegate() const EXCLUDES(mutex_);
  void setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate) EXCLUDES(mutex_);

  // Main thread only.
  MAIN_THREAD_ONLY void present(const UserNotification& notification) EXCLUDES(mutex_);
  // Main thread only.
  MAIN_THREAD_ONLY void respond(const NotificationResponse& response) EXCLUDES(mutex_);

  // What the delegate answered, in order: presentation options given and
  // response completions called.
  // Any thread, like every recorder.
  static CallRecorder<NotificationDelivery>& deliveries();

private:
  UserNotificationCenter() = default;
  mutable Mutex mutex_;
  std::weak_ptr<UserNotificationCenterDelegate> delegate_ GUARDED_BY(mutex_);
};

}  // namespace platform

#pragma once
// The notifications module's shared notification-center manager, as a
// recording stand-in. It is a notification-center delegate that implements
// both callbacks: it records each notification and response it sees, answers
// a foreground notification with settable presentation options (none unless
// set) and completes a response at once. The notifications subscriber makes
// it the center's delegate at launch. Main thread only; the recorder is safe from
// any thread.
#include <memory>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/usernotifications/UserNotificationCenterDelegate.h"

namespace platform {

struct NotificationManagerCall {
  UserNotificationCenterDelegate::Callback callback = UserNotificationCenterDelegate::Callback::DidReceive;
  std::string notificationId;
  std::string actionIdentifier;  // DidReceive
};

class NotificationCenterManager final : public UserNotificationCenterDelegate {
public:
  // Any thread: made once, safely under concurrent first use.
  static const std::shared_ptr<NotificationCenterManager>& shared();

  // Any thread: a constant answer.
  bool responds(Callback) const override { return true; }
  MAIN_THREAD_ONLY void willPresent(UserNotificationCenter& center, const UserNotification& notification,
                   PresentationCompletion completion) override;
  MAIN_THREAD_ONLY void didReceive(UserNotificationCenter& center, const NotificationResponse& response,
                  ResponseCompletion completion) override;

  MAIN_THREAD_ONLY void setPresentationOptions(NotificationPresentationOptions options) {
    CHECK_ON_MAIN_THREAD();
    options_ = options;
  }
  // Any thread, like every recorder.
  static CallRecorder<NotificationManagerCall>& calls();

private:
  NotificationPresentationOptions options_ = 0;
};

}  // namespace platform

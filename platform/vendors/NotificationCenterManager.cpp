/*
 * Implements the notification center delegate that answers both callbacks. It records each
 * foreground notification and each response, in order. It then calls the completion at once, with
 * the stored presentation options for a notification and with nothing for a response.
 */
#include "platform/vendors/NotificationCenterManager.h"

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

const std::shared_ptr<NotificationCenterManager>& NotificationCenterManager::shared() {
  // Created once behind a static local, which C++ initialises once even under concurrent first
  // calls, and never deleted.
  static auto* manager = new std::shared_ptr<NotificationCenterManager>(std::make_shared<NotificationCenterManager>());
  return *manager;
}

CallRecorder<NotificationManagerCall>& NotificationCenterManager::calls() {
  static auto* recorder = new CallRecorder<NotificationManagerCall>;
  return *recorder;
}

void NotificationCenterManager::willPresent(UserNotificationCenter&, const UserNotification& notification,
                                            PresentationCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  // A foreground notification has no action, so its action identifier is recorded as empty.
  calls().record({Callback::WillPresent, notification.request.identifier, ""});
  // Answers with options_, which is 0 (no presentation) until setPresentationOptions changes it.
  if (completion) completion(options_);
}

void NotificationCenterManager::didReceive(UserNotificationCenter&, const NotificationResponse& response,
                                           ResponseCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  calls().record({Callback::DidReceive, response.notification.request.identifier, response.actionIdentifier});
  // The response completes immediately after it is recorded.
  if (completion) completion();
}

}  // namespace platform

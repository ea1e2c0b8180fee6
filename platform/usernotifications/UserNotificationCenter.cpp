/*
 * Implements the process-wide notification center. It keeps a weak delegate under a mutex and
 * delivers foreground notifications and user responses to that delegate. Each delivery checks
 * responds() first. Without a delegate, or without the callback, present() does nothing and
 * respond() completes at once. Completions the delegate calls are recorded in the deliveries
 * recorder.
 */
#include "platform/usernotifications/UserNotificationCenter.h"

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

UserNotificationCenter& UserNotificationCenter::current() {
  static auto* center = new UserNotificationCenter;
  return *center;
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::delegate() const {
  // A delegate whose owner has released it locks to null, so callers see no delegate.
  MutexLock lock(mutex_);
  return delegate_.lock();
}

void UserNotificationCenter::setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate) {
  MutexLock lock(mutex_);
  delegate_ = delegate;
}

CallRecorder<NotificationDelivery>& UserNotificationCenter::deliveries() {
  static auto* recorder = new CallRecorder<NotificationDelivery>;
  return *recorder;
}

void UserNotificationCenter::present(const UserNotification& notification) {
  CHECK_ON_MAIN_THREAD();
  // delegate() takes and releases the lock, so the delegate is called without it held and may
  // itself call setDelegate.
  auto d = delegate();
  if (!d || !d->responds(UserNotificationCenterDelegate::Callback::WillPresent)) return;
  // Copied by value because the completion may run later, after the notification passed in is
  // gone.
  const std::string identifier = notification.request.identifier;
  // A delivery is recorded only when the delegate calls this completion; one that never calls it
  // leaves no entry.
  d->willPresent(*this, notification, [identifier](NotificationPresentationOptions options) {
    deliveries().record({NotificationDelivery::Kind::Presented, identifier, options});
  });
}

void UserNotificationCenter::respond(const NotificationResponse& response) {
  CHECK_ON_MAIN_THREAD();
  const std::string identifier = response.notification.request.identifier;
  // A completed response carries no presentation options, hence 0.
  auto done = [identifier] { deliveries().record({NotificationDelivery::Kind::ResponseCompleted, identifier, 0}); };
  auto d = delegate();
  // Without a delegate that implements the callback, the response completes at once, and done() is
  // still recorded.
  if (!d || !d->responds(UserNotificationCenterDelegate::Callback::DidReceive)) return done();
  d->didReceive(*this, response, done);
}

}  // namespace platform

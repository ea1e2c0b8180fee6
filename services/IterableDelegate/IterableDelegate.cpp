/*
 * Implements the notification-center proxy. At launch it installs itself as the center's delegate
 * and keeps the earlier delegate weakly. Center callbacks are forwarded to that earlier delegate
 * while it exists and responds; otherwise a default answer is given. Responses and remote
 * notifications carrying "itbl" also reach the Iterable client, and each remote notification is
 * sent as an event through the active module.
 */
#include "services/IterableDelegate/IterableDelegate.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Application.h"
#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/IterableClient.h"
#include "platform/vendors/NotificationCenterManager.h"
#include "services/IterableDelegate/IterableDelegateModule.h"
#include "services/IterableDelegate/NotificationPayloads.h"

namespace tessaly {

// Taken once and held strongly, so didReceive can always notify the manager and compare it with
// the earlier delegate.
IterableDelegate::IterableDelegate() : notificationsManager_(platform::NotificationCenterManager::shared()) {}

bool IterableDelegate::didFinishLaunching(platform::Application&, const std::optional<platform::LaunchOptions>&) {
  CHECK_ON_MAIN_THREAD();
  auto& center = platform::UserNotificationCenter::current();
  // Empty when no shared_ptr owns this object; then the current delegate is only recorded and the
  // center is left unchanged.
  auto self = weak_from_this().lock();
  auto current = center.delegate();
  // A repeated launch callback must not make the proxy its own previous
  // delegate: every forwarded call would come back to it without end.
  if (!self || current.get() != static_cast<platform::UserNotificationCenterDelegate*>(self.get())) {
    // On a first launch this is the app's own delegate or null; on a repeat it would be this
    // object, so the earlier value is kept.
    previousDelegate_ = current;
  }
  if (self) center.setDelegate(self);
  return false;
}

void IterableDelegate::willPresent(platform::UserNotificationCenter& center,
                                   const platform::UserNotification& notification, PresentationCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  auto previous = previousDelegate_.lock();
  // Forwarding hands the completion on and returns, so it runs once. A missing or unresponsive
  // earlier delegate gets the default badge, sound, banner and list presentation.
  if (previous && previous->responds(Callback::WillPresent)) {
    previous->willPresent(center, notification, std::move(completion));
    return;
  }
  if (completion) completion(kDefaultForegroundPresentation);
}

void IterableDelegate::didReceive(platform::UserNotificationCenter& center,
                                  const platform::NotificationResponse& response, ResponseCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  buildResponsePayload(response);
  if (response.notification.request.content.userInfo.contains("itbl")) {
    platform::IterableClient::handleNotificationResponse(center, response, nullptr);
  }
  auto previous = previousDelegate_.lock();
  // When the manager is the previous delegate it hears of the response
  // through the forwarded call below; telling it here too would be twice.
  if (!previous || previous != notificationsManager_) notificationsManager_->didReceive(center, response, [] {});
  // As in willPresent, the completion goes to the earlier delegate when it responds, otherwise it
  // is called here once.
  if (previous && previous->responds(Callback::DidReceive)) {
    previous->didReceive(center, response, std::move(completion));
    return;
  }
  if (completion) completion();
}

void IterableDelegate::didRegisterForRemoteNotifications(platform::Application&,
                                                         const std::vector<std::uint8_t>& deviceToken) {
  CHECK_ON_MAIN_THREAD();
  platform::IterableClient::registerDeviceToken(deviceToken);
}

void IterableDelegate::didReceiveRemoteNotification(platform::Application& app, const platform::Json& userInfo,
                                                    FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  // Converted once and reused for the event, the key check and the client call.
  const auto info = platform::DynamicValue::fromJson(userInfo);
  auto payload = buildRemoteNotificationPayload(info, platform::applicationStateName(app.state()));
  // With no active module the event is dropped and handling continues.
  if (auto module = IterableDelegateModule::activeModule()) module->sendEvent(kRemoteNotificationEvent, payload);
  if (info.contains("itbl")) {
    platform::IterableClient::handleRemoteNotification(app, info, std::move(completion));
    return;
  }
  // Notifications without the key finish with NoData, so a given completion is still answered.
  if (completion) completion(platform::BackgroundFetchResult::NoData);
}

void IterableDelegate::didFailToRegisterForRemoteNotifications(platform::Application&, const platform::Error& error) {
  CHECK_ON_MAIN_THREAD();
  platform::systemLog("Iterable APNs registration failed: " + error.description);
}

}  // namespace tessaly

/*
 * Records each notification response, device token and remote notification given to the client
 * library, in call order, in one process-wide recorder. After recording, any completion is called
 * at once. A remote notification's completion receives the result last set with
 * setRemoteNotificationResult, which starts as new data.
 */
#include "platform/vendors/IterableClient.h"

#include <atomic>

#include "platform/dispatch/ThreadChecker.h"

namespace platform {
namespace {

std::atomic<BackgroundFetchResult>& remoteResult() {
  // Atomic, although its setter and reader both check for the main thread.
  static std::atomic<BackgroundFetchResult> result{BackgroundFetchResult::NewData};
  return result;
}

}  // namespace

CallRecorder<IterableClientCall>& IterableClient::calls() {
  // Never deleted, so the recorder stays valid for the whole run.
  static auto* recorder = new CallRecorder<IterableClientCall>;
  return *recorder;
}

void IterableClient::handleNotificationResponse(UserNotificationCenter&, const NotificationResponse& response,
                                                std::function<void()> completion) {
  CHECK_ON_MAIN_THREAD();
  IterableClientCall call;
  call.kind = IterableClientCall::Kind::NotificationResponse;
  call.notificationId = response.notification.request.identifier;
  call.actionIdentifier = response.actionIdentifier;
  // Records whether a completion was passed, so a call without one is still told apart in the
  // recorder.
  call.hadCompletion = completion != nullptr;
  call.userInfo = response.notification.request.content.userInfo;
  calls().record(std::move(call));
  // The response completes right after it is recorded; a null completion is skipped.
  if (completion) completion();
}

void IterableClient::registerDeviceToken(const std::vector<std::uint8_t>& token) {
  CHECK_ON_MAIN_THREAD();
  IterableClientCall call;
  call.kind = IterableClientCall::Kind::RegisterDeviceToken;
  call.token = token;
  calls().record(std::move(call));
}

void IterableClient::handleRemoteNotification(Application&, const DynamicValue& userInfo, FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  IterableClientCall call;
  call.kind = IterableClientCall::Kind::RemoteNotification;
  call.hadCompletion = completion != nullptr;
  call.userInfo = userInfo;
  calls().record(std::move(call));
  // Reads the current result at call time, so a setRemoteNotificationResult made earlier applies
  // to every later notification.
  if (completion) completion(remoteResult().load());
}

void IterableClient::setRemoteNotificationResult(BackgroundFetchResult result) {
  CHECK_ON_MAIN_THREAD();
  remoteResult().store(result);
}

}  // namespace platform

#pragma once
// The messaging service's client library in the host application, as a
// recording stand-in. It takes notification responses, the device token and
// remote notifications; every call is recorded in order. A remote
// notification's fetch completion is answered at once with a settable
// result (new data unless set otherwise), as the library answers the
// notifications it is given. Main thread only, like the callbacks that reach it;
// the recorder is safe from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/DynamicValue.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/usernotifications/UserNotificationCenter.h"

namespace platform {

struct IterableClientCall {
  enum class Kind { NotificationResponse, RegisterDeviceToken, RemoteNotification };
  Kind kind = Kind::NotificationResponse;
  std::string notificationId;    // NotificationResponse
  std::string actionIdentifier;  // NotificationResponse
  bool hadCompletion = false;
  std::vector<std::uint8_t> token;  // RegisterDeviceToken
  DynamicValue userInfo;            // NotificationResponse, RemoteNotification
};

class IterableClient {
public:
  using FetchCompletion = std::function<void(BackgroundFetchResult)>;

  MAIN_THREAD_ONLY static void handleNotificationResponse(UserNotificationCenter& center, const NotificationResponse& response,
                                         std::function<void()> completion);
  MAIN_THREAD_ONLY static void registerDeviceToken(const std::vector<std::uint8_t>& token);
  MAIN_THREAD_ONLY static void handleRemoteNotification(Application& app, const DynamicValue& userInfo, FetchCompletion completion);

  MAIN_THREAD_ONLY static void setRemoteNotificationResult(BackgroundFetchResult result);
  // Any thread, like every recorder.
  static CallRecorder<IterableClientCall>& calls();
};

}  // namespace platform

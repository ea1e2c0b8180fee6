#pragma once
// The payloads the notification proxy builds: the stored payload of a
// notification response, the event body of a remote notification, and the
// conversion of platform user info into JSON that both rely on. Pure
// functions but buildResponsePayload, which stores what it builds.
#include <string>

#include "platform/foundation/DynamicValue.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/uikit/Application.h"
#include "platform/usernotifications/UserNotificationTypes.h"

namespace tessaly {

// A JSON-compatible copy of a user-info value: dictionary keys become their
// description text (a later key whose text collides wins), dates, data and
// other objects become their description, the null object becomes null.
platform::Json sanitizeForJSON(const platform::DynamicValue& value);

// "push", "repeating-local" or "local" (also without a trigger).
std::string triggerTypeOf(const platform::NotificationRequest& request);

// The response payload without its "receiptId".
platform::Json makeResponsePayload(const platform::NotificationResponse& response);
// Builds the response payload and stores it in the shared payload store.
void buildResponsePayload(const platform::NotificationResponse& response);

platform::Json buildRemoteNotificationPayload(const platform::DynamicValue& userInfo, const std::string& appState);

}  // namespace tessaly

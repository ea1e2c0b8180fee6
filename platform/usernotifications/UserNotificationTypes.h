#pragma once
// The values of the user-notification service: a request (identifier,
// content with user info, trigger), the notification delivered for it, the
// user's response to it, and the presentation options a delegate answers for
// a notification that arrives while the app is in the foreground. Plain
// values; safe to copy between threads.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/DynamicValue.h"

namespace platform {

// What made the notification arrive. A request without a trigger is a local
// notification delivered at once.
struct NotificationTrigger {
  enum class Kind { Push, Calendar, TimeInterval };
  Kind kind = Kind::Push;
  bool repeats = false;  // never for a push

  static NotificationTrigger push() { return {Kind::Push, false}; }
  static NotificationTrigger calendar(bool repeats) { return {Kind::Calendar, repeats}; }
  static NotificationTrigger timeInterval(bool repeats) { return {Kind::TimeInterval, repeats}; }
};

struct NotificationContent {
  std::string title;
  std::string body;
  DynamicValue userInfo = DynamicValue::dictionary();
};

struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  std::optional<NotificationTrigger> trigger;
};

struct UserNotification {
  Date date;
  NotificationRequest request;
};

// The action identifiers the system uses when the user opens or dismisses a
// notification rather than choosing one of its actions.
inline constexpr const char* kNotificationDefaultActionIdentifier = "default";
inline constexpr const char* kNotificationDismissActionIdentifier = "dismiss";

struct NotificationResponse {
  UserNotification notification;
  std::string actionIdentifier = kNotificationDefaultActionIdentifier;
};

// Presentation options, as a bit set.
using NotificationPresentationOptions = std::uint32_t;
inline constexpr NotificationPresentationOptions kPresentationBadge = 1u << 0;
inline constexpr NotificationPresentationOptions kPresentationSound = 1u << 1;
inline constexpr NotificationPresentationOptions kPresentationAlert = 1u << 2;
inline constexpr NotificationPresentationOptions kPresentationList = 1u << 3;
inline constexpr NotificationPresentationOptions kPresentationBanner = 1u << 4;

}  // namespace platform

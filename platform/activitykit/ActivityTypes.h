#pragma once
// The plain values of the live-activity service: activity states, push types,
// dismissal policies, alert configurations, push tokens, and the error that a
// refused request throws. See ActivityCenter.h for the service itself and
// Activity.h for the typed view that the system's code uses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

namespace platform {

// Active and Stale count as running. Ended activities may stay on screen
// (and listed); Dismissed is final.
enum class ActivityLifecycleState { Active, Stale, Ended, Dismissed };

const char* activityStateName(ActivityLifecycleState state);  // "active", "stale", "ended", "dismissed"

// Token: the system issues push tokens for remote updates.
enum class PushType { None, Token };

// Default: the activity ends (Ended) and stays on screen. Immediate: it is
// removed at once and goes straight to Dismissed, also from Ended.
enum class DismissalPolicy { Default, Immediate };

enum class AlertSound { Default };

struct AlertConfiguration {
  std::string title;
  std::string body;
  AlertSound sound = AlertSound::Default;
  bool operator==(const AlertConfiguration&) const = default;
};

using PushToken = std::vector<std::uint8_t>;

// Content as the service keeps it: the content state in its encoded form.
struct EncodedActivityContent {
  Json state;
  std::optional<Date> staleDate;
  double relevanceScore = 0;
};

// The most a content state may take in its encoded form, as on the phone: a
// request or an update over it is refused (AttributesTooLarge), a remote
// push over it is dropped.
inline constexpr std::size_t kMaxEncodedContentStateBytes = 4096;
inline bool fitsEncodedContentStateBound(const Json& state) {
  return writeJson(state).size() <= kMaxEncodedContentStateBytes;
}

enum class ActivityKitErrorCode { Other, AttributesTooLarge };

// Thrown by a request or an update the system refuses; what() is the
// localized description.
class ActivityKitError : public std::runtime_error {
public:
  explicit ActivityKitError(const std::string& description, ActivityKitErrorCode code = ActivityKitErrorCode::Other)
      : std::runtime_error(description), code_(code) {}
  std::string localizedDescription() const { return what(); }
  ActivityKitErrorCode code() const { return code_; }

private:
  ActivityKitErrorCode code_;
};

}  // namespace platform

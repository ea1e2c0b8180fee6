#pragma once
// The app's typed view of the live-activity service (ActivityCenter): one
// Activity<A> is a handle on one activity whose attributes are of type A. It
// is a cheap value; its properties read the service's current values, as the
// phone's activity object does. Static functions act on every activity of A.
//
// A is an ActivityAttributes type (ActivityAttributes.h).
//
// Version gates: everything here needs iOS 16.2, push-to-start tokens need
// iOS 17.2 (see Device). Using them on an older system is a programming
// error and stops the process, as a missing symbol would on the phone.
// update() and end() complete before they return; request() and update()
// throw ActivityKitError when the system refuses (a content state over
// kMaxEncodedContentStateBytes once encoded, for both). Streams: see ActivityCenter.h.
// Every accessor is safe on an activity the system has forgotten.
// Safe from any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/activitykit/ActivityAttributes.h"
#include "platform/activitykit/ActivityAuthorizationInfo.h"
#include "platform/activitykit/ActivityCenter.h"
#include "platform/dispatch/Fatal.h"
#include "platform/uikit/Device.h"

namespace platform {

template <ActivityAttributes A>
struct ActivityContent {
  typename A::ContentState state;
  std::optional<Date> staleDate;
  double relevanceScore = 0;
};

namespace detail {
inline void requireSystemVersion(int major, int minor, const char* what) {
  if (!Device::current().isSystemVersionAtLeast(major, minor)) {
    fatalError(std::string(what) + " is not available on this system version");
  }
}
}  // namespace detail

template <ActivityAttributes A>
class Activity {
public:
  using ContentState = typename A::ContentState;

  static Activity request(const A& attributes, const ActivityContent<A>& content, PushType pushType) {
    detail::requireSystemVersion(16, 2, "Activity.request");
    return Activity(ActivityCenter::shared().request(typeName(), attributes.encode(), encodeContent(content), pushType));
  }

  // Every activity of A that the system knows, in its order, whatever its state.
  static std::vector<Activity> activities() {
    detail::requireSystemVersion(16, 2, "Activity.activities");
    std::vector<Activity> result;
    for (auto& id : ActivityCenter::shared().activityIds(typeName())) result.push_back(Activity(std::move(id)));
    return result;
  }

  struct Running;
  // The activities above that are active or stale, each with its content
  // state, read in one pass (not one call per activity).
  static std::vector<Running> running();

  // Every activity of A started from now on, by the app or by a remote push.
  static AsyncStream<Activity> activityUpdates() {
    detail::requireSystemVersion(16, 2, "Activity.activityUpdates");
    auto made = AsyncStream<Activity>::make();
    ActivityCenter::shared().addActivitySink(
        typeName(), [continuation = made.second](const std::string& id) { return continuation.yield(Activity(id)); });
    return std::move(made.first);
  }

  static AsyncStream<PushToken> pushToStartTokenUpdates() {
    detail::requireSystemVersion(17, 2, "Activity.pushToStartTokenUpdates");
    return ActivityCenter::shared().pushToStartTokenUpdates(typeName());
  }
  static std::optional<PushToken> pushToStartToken() {
    detail::requireSystemVersion(17, 2, "Activity.pushToStartToken");
    return ActivityCenter::shared().pushToStartToken(typeName());
  }

  const std::string& id() const { return id_; }

  ActivityLifecycleState activityState() const {
    return ActivityCenter::shared().state(id_).value_or(ActivityLifecycleState::Dismissed);
  }
  // A forgotten activity reads as dismissed, with an empty content state,
  // no stale date, empty attributes and no push token.
  ActivityContent<A> content() const {
    auto encoded = ActivityCenter::shared().content(id_);
    if (!encoded) return ActivityContent<A>{};
    return ActivityContent<A>{decodeState(encoded->state), encoded->staleDate, encoded->relevanceScore};
  }
  ContentState contentState() const { return content().state; }
  A attributes() const {
    auto snapshot = ActivityCenter::shared().snapshot(id_);
    // A forgotten activity, or attributes that do not decode, give the defaults.
    if (!snapshot) return A{};
    return A::decode(snapshot->attributes).value_or(A{});
  }
  std::optional<PushToken> pushToken() const { return ActivityCenter::shared().pushToken(id_); }

  AsyncStream<PushToken> pushTokenUpdates() const { return ActivityCenter::shared().pushTokenUpdates(id_); }
  AsyncStream<ActivityLifecycleState> activityStateUpdates() const {
    return ActivityCenter::shared().activityStateUpdates(id_);
  }

  void update(const ActivityContent<A>& content) const {
    ActivityCenter::shared().update(id_, encodeContent(content), std::nullopt);
  }
  void update(const ActivityContent<A>& content, const AlertConfiguration& alert) const {
    ActivityCenter::shared().update(id_, encodeContent(content), alert);
  }
  void end(const std::optional<ActivityContent<A>>& finalContent, DismissalPolicy policy) const {
    std::optional<EncodedActivityContent> encoded;
    if (finalContent) encoded = encodeContent(*finalContent);
    ActivityCenter::shared().end(id_, std::move(encoded), policy);
  }

  bool operator==(const Activity& other) const { return id_ == other.id_; }

private:
  explicit Activity(std::string id) : id_(std::move(id)) {}

  static std::string typeName() { return std::string(A::kTypeName); }

  static EncodedActivityContent encodeContent(const ActivityContent<A>& content) {
    return EncodedActivityContent{content.state.encode(), content.staleDate, content.relevanceScore};
  }
  ContentState decodeState(const Json& encoded) const {
    auto state = ContentState::decode(encoded);
    if (!state) fatalError("The content state of activity " + id_ + " does not decode");
    return std::move(*state);
  }

  std::string id_;
};

template <ActivityAttributes A>
struct Activity<A>::Running {
  Activity activity;
  ContentState state;
};

template <ActivityAttributes A>
std::vector<typename Activity<A>::Running> Activity<A>::running() {
  detail::requireSystemVersion(16, 2, "Activity.activities");
  std::vector<Running> result;
  for (auto& listed : ActivityCenter::shared().runningActivities(typeName())) {
    Activity activity(std::move(listed.id));
    ContentState state = activity.decodeState(listed.content.state);
    result.push_back(Running{std::move(activity), std::move(state)});
  }
  return result;
}

}  // namespace platform

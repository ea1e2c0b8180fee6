// The app's requests: start, update and end an activity.
#include "platform/activitykit/ActivityCenter.h"
#include "platform/activitykit/ActivityCenterRules.h"

namespace platform {
namespace {

// The error code lets callers tell an oversized content state from other refusals.
[[noreturn]] void refuseTooLarge() {
  throw ActivityKitError("The content state is larger than " + std::to_string(kMaxEncodedContentStateBytes) +
                             " bytes once encoded.",
                         ActivityKitErrorCode::AttributesTooLarge);
}

}  // namespace

// The checks under the lock run in this order: a preset request error, then disabled activities,
// then the size bound. The first that applies throws, and nothing is added.
std::string ActivityCenter::request(const std::string& attributesType, Json attributes,
                                    EncodedActivityContent content, PushType pushType) {
  std::string id;
  {
    MutexLock lock(mutex_);
    if (requestError_) throw ActivityKitError(*requestError_);
    if (!enabled_) throw ActivityKitError("Live activities are disabled.");
    if (!fitsEncodedContentStateBound(content.state)) refuseTooLarge();
    id = addLocked(attributesType, std::move(attributes), std::move(content), pushType, ActivityOrigin::Request);
  }
  // Arrivals are delivered after the lock's scope ends, so they run without the center's mutex
  // held.
  deliverArrivals();
  return id;
}

void ActivityCenter::update(const std::string& id, EncodedActivityContent content,
                            std::optional<AlertConfiguration> alert) {
  // The bound is checked before the lookup, so an oversized update throws even for an unknown or
  // ended activity.
  if (!fitsEncodedContentStateBound(content.state)) refuseTooLarge();
  MutexLock lock(mutex_);
  Record* record = findForChangeLocked(id);
  if (record == nullptr) return;
  refreshLocked(*record);
  // Refreshing first turns a passed stale date into Stale. An activity that is no longer running
  // takes no update and logs none.
  if (!isRunning(record->data.state)) return;
  record->data.updates.push_back(ActivityUpdateRecord{content, std::move(alert), false});
  setContentLocked(*record, std::move(content));
}

void ActivityCenter::end(const std::string& id, std::optional<EncodedActivityContent> finalContent,
                         DismissalPolicy policy) {
  MutexLock lock(mutex_);
  Record* record = findForChangeLocked(id);
  if (record == nullptr) return;
  refreshLocked(*record);
  // Every end is logged, whatever the activity's state.
  record->data.ends.push_back(policy);
  // A final content over the bound is not shown; the end itself happens.
  if (finalContent && isRunning(record->data.state) && fitsEncodedContentStateBound(finalContent->state)) {
    record->data.content = std::move(*finalContent);
  }
  // Without this, an ended activity's timer could later turn it Stale.
  cancelStaleTimerLocked(*record);
  // Immediate dismisses from any state. Other policies only end a running activity.
  if (policy == DismissalPolicy::Immediate) {
    setStateLocked(*record, ActivityLifecycleState::Dismissed);
  } else if (isRunning(record->data.state)) {
    setStateLocked(*record, ActivityLifecycleState::Ended);
  }
}

}  // namespace platform

// The system's and the user's actions: authorisation, dismissal, an end by
// the system, remote pushes and tokens, and forgetting dismissed activities.
#include "platform/activitykit/ActivityCenter.h"
#include "platform/activitykit/ActivityCenterRules.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Device.h"

namespace platform {
namespace {

// Gives true when the encoded content state fits the bound. Otherwise it writes one system log
// line naming the push kind and the byte bound, and gives false. The check runs before the lock is
// taken, so an oversized push costs no lock.
bool pushFits(const char* kind, const Json& state) {
  if (fitsEncodedContentStateBound(state)) return true;
  systemLog(std::string("ActivityKit dropped a ") + kind + ": its content state is over " +
            std::to_string(kMaxEncodedContentStateBytes) + " bytes once encoded");
  return false;
}

}  // namespace


void ActivityCenter::setActivitiesEnabled(bool enabled) {
  MutexLock lock(mutex_);
  enabled_ = enabled;
}

void ActivityCenter::setRequestError(std::optional<std::string> description) {
  MutexLock lock(mutex_);
  requestError_ = std::move(description);
}

std::vector<std::string> ActivityCenter::dismiss(const std::optional<std::string>& id) {
  MutexLock lock(mutex_);
  // Brings every record's staleness up to date with the clock before any state changes, so a
  // record whose stale date has passed is Stale first.
  refreshAllLocked();
  std::vector<std::string> changed;
  // Without an id, this walks a copy of order_, because findForChangeLocked can forget dismissed
  // records and so erase ids from order_ while the loop runs. idsLocked also adds the whole list
  // length to recordsWalked_.
  for (const auto& each : id ? std::vector<std::string>{*id} : idsLocked()) {
    Record* record = findForChangeLocked(each);
    // Unknown, forgotten and already dismissed ids are skipped, so the result holds only ids whose
    // state really changed. An ended activity can still be dismissed.
    if (record == nullptr || record->data.state == ActivityLifecycleState::Dismissed) continue;
    setStateLocked(*record, ActivityLifecycleState::Dismissed);
    changed.push_back(each);
  }
  return changed;
}

std::vector<std::string> ActivityCenter::endBySystem(const std::optional<std::string>& id) {
  MutexLock lock(mutex_);
  refreshAllLocked();
  std::vector<std::string> changed;
  for (const auto& each : id ? std::vector<std::string>{*id} : idsLocked()) {
    Record* record = findForChangeLocked(each);
    // Only active or stale records end. Calling this again without an id gives an empty list.
    if (record == nullptr || !isRunning(record->data.state)) continue;
    setStateLocked(*record, ActivityLifecycleState::Ended);
    changed.push_back(each);
  }
  return changed;
}

std::optional<std::string> ActivityCenter::pushStart(const std::string& attributesType, Json attributes,
                                                     Json contentState, std::optional<Date> staleDate) {
  // Refusals run cheapest first: the OS version, then the size, then authorisation under the lock.
  // Each one gives no id.
  if (!Device::current().isSystemVersionAtLeast(17, 2)) return std::nullopt;
  if (!pushFits("push-to-start", contentState)) return std::nullopt;
  std::string id;
  {
    MutexLock lock(mutex_);
    if (!enabled_) return std::nullopt;
    // A remote start begins with relevance score 0 and PushType::Token, so addLocked gives it a
    // first token derived from its id.
    id = addLocked(attributesType, std::move(attributes), EncodedActivityContent{std::move(contentState), staleDate, 0},
                   PushType::Token, ActivityOrigin::RemotePush);
  }
  // This runs after the lock scope has closed, because deliverArrivals takes the lock itself and
  // calls the sinks without it.
  deliverArrivals();
  return id;
}

bool ActivityCenter::pushUpdate(const std::optional<std::string>& id, Json contentState,
                                std::optional<Date> staleDate) {
  if (!pushFits("push update", contentState)) return false;
  MutexLock lock(mutex_);
  Record* record = resolveRunningLocked(id);
  if (record == nullptr) return false;
  // The relevance score is carried over from the current content. The update is logged as remote
  // with no alert, before setContentLocked applies it.
  EncodedActivityContent content{std::move(contentState), staleDate, record->data.content.relevanceScore};
  record->data.updates.push_back(ActivityUpdateRecord{content, std::nullopt, true});
  setContentLocked(*record, std::move(content));
  return true;
}

bool ActivityCenter::setPushToken(const std::optional<std::string>& id, PushToken token) {
  MutexLock lock(mutex_);
  Record* record = resolveRunningLocked(id);
  if (record == nullptr) return false;
  record->data.pushToken = token;
  // The token is stored first, then yielded to this record's token streams under the lock.
  yieldAll<PushToken>(record->tokenStreams, token);
  return true;
}

void ActivityCenter::setPushToStartToken(const std::string& attributesType, PushToken token) {
  MutexLock lock(mutex_);
  // Replaces any earlier token for the type. The stream list is created empty if the type has
  // none, so the yield then reaches no one.
  pushToStartTokens_[attributesType] = token;
  yieldAll<PushToken>(pushToStartStreams_[attributesType], token);
}

std::optional<std::string> ActivityCenter::latestRunningActivityId() const {
  MutexLock lock(mutex_);
  const Record* record = latestRunningLocked();
  return record == nullptr ? std::nullopt : std::optional<std::string>(record->data.id);
}

// The returned count leaves out the records that forgetDismissedLocked has already removed because
// their time was due.
std::size_t ActivityCenter::purgeDismissed() {
  MutexLock lock(mutex_);
  forgetDismissedLocked();
  std::vector<std::string> dismissed;
  for (const auto& id : order_) {
    ++recordsWalked_;
    // Ids are collected first and erased afterwards, because eraseLocked removes entries from
    // order_ and would break this walk.
    if (records_.at(id).data.state == ActivityLifecycleState::Dismissed) dismissed.push_back(id);
  }
  for (const auto& id : dismissed) eraseLocked(id);
  // Every dismissed record is gone now, so the queue is emptied. Forget timers already scheduled
  // still fire but find nothing due.
  dismissals_.clear();
  return dismissed.size();
}

}  // namespace platform

/*
 * Keeps the live-activity records in three places: records_ by id, order_ in start order (each
 * record keeps its own list iterator for constant-time removal), and running_ by type and sequence
 * while the record runs. addLocked creates a record and queues an Arrival; deliverArrivals later
 * hands the new id to the type's sinks outside the lock. setStateLocked turns a state change into
 * stream values, removal from running_, finished streams and, on dismissal, an entry in
 * dismissals_ with a timer. forgetDismissedLocked and eraseLocked then remove dismissed records
 * from all three places. Mutators look records up through findForChangeLocked, so due dismissals
 * are forgotten first; the const reads use findLocked and change only recordsWalked_.
 */
#include "platform/activitykit/ActivityCenter.h"

#include <algorithm>

#include "platform/activitykit/ActivityCenterRules.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/foundation/UUID.h"

namespace platform {
namespace {

// The first token of an activity: the bytes of its UUID id.
PushToken tokenFromId(const std::string& id) {
  // Hex digits are paired into bytes and any other character, such as a dash, is skipped. The 32
  // hex digits of a UUID give 16 bytes, and an unpaired last digit would be dropped.
  PushToken token;
  int high = -1;
  for (char c : id) {
    int nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = nibble;
    } else {
      // For example, the digits 'a' then '0' give 10 * 16 + 0 = 160.
      token.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
      high = -1;
    }
  }
  return token;
}

template <class T>
std::size_t liveCount(const std::vector<typename AsyncStream<T>::Continuation>& streams) {
  return static_cast<std::size_t>(
      std::count_if(streams.begin(), streams.end(), [](const auto& c) { return !c.isTerminated(); }));
}


template <class T>
void finishAll(std::vector<typename AsyncStream<T>::Continuation>& streams) {
  // Each stream is finished and then the vector is cleared, so later yields to this list reach
  // nothing.
  for (auto& c : streams) c.finish();
  streams.clear();
}

}  // namespace

const char* activityStateName(ActivityLifecycleState state) {
  switch (state) {
    case ActivityLifecycleState::Active: return "active";
    case ActivityLifecycleState::Stale: return "stale";
    case ActivityLifecycleState::Ended: return "ended";
    case ActivityLifecycleState::Dismissed: return "dismissed";
  }
  // Reached only for a value outside the four named states.
  VERIFY_NOT_REACHED(state);
}

ActivityCenter& ActivityCenter::shared() {
  // Leaked on purpose: its timers may fire while static objects go.
  static ActivityCenter* center = new ActivityCenter;
  return *center;
}

bool ActivityCenter::areActivitiesEnabled() const {
  MutexLock lock(mutex_);
  return enabled_;
}

std::string ActivityCenter::addLocked(const std::string& attributesType, Json attributes,
                                      EncodedActivityContent content, PushType pushType, ActivityOrigin origin) {
  Record record;
  record.data.id = makeUUIDString();
  record.data.attributesType = attributesType;
  record.data.attributes = std::move(attributes);
  record.data.origin = origin;
  record.data.pushType = pushType;
  record.data.content = std::move(content);
  // The first token is derived from the freshly made id, so its hex text matches the id without
  // dashes.
  if (pushType == PushType::Token) record.data.pushToken = tokenFromId(record.data.id);
  forgetDismissedLocked();
  const std::string newId = record.data.id;
  // std::list iterators survive other insertions and erasures, so eraseLocked can remove this
  // entry later without searching.
  record.position = order_.insert(order_.end(), newId);
  // Sequences only grow, so each type's running_ map iterates in start order and its last entry is
  // the newest.
  record.sequence = nextSequence_++;
  // Elements of unordered_map keep their addresses across rehashing, so running_ can hold a
  // Record* safely.
  Record& added = records_.emplace(newId, std::move(record)).first->second;
  running_[attributesType].emplace(added.sequence, &added);
  // A stale date already in the past makes the record Stale at once, before its timer is
  // scheduled.
  refreshLocked(added);
  scheduleStaleTimerLocked(added);
  // The current sinks are copied into the arrival, so a sink added later never receives this id.
  arrivals_.push_back(Arrival{attributesType, newId, activitySinks_[attributesType]});
  return newId;
}

void ActivityCenter::deliverArrivals() {
  MutexLock lock(mutex_);
  // Another thread's loop is already delivering and will pick up this arrival, so a request can
  // return before its sinks have run.
  if (deliveringArrivals_) return;
  deliveringArrivals_ = true;
  while (!arrivals_.empty()) {
    Arrival arrival = std::move(arrivals_.front());
    arrivals_.pop_front();
    // The lock is released around the sink calls so that a sink can call back into the service
    // without deadlocking.
    lock.unlock();
    std::vector<std::shared_ptr<ActivitySink>> ended;
    for (const auto& sink : arrival.sinks) {
      if (!(*sink)(arrival.id)) ended.push_back(sink);
    }
    lock.lock();
    auto& sinks = activitySinks_[arrival.attributesType];
    // Sinks that returned false are removed by pointer identity, so two registrations of the same
    // function are still removed separately.
    std::erase_if(sinks, [&](const auto& sink) { return std::find(ended.begin(), ended.end(), sink) != ended.end(); });
  }
  deliveringArrivals_ = false;
}

const ActivityCenter::Record* ActivityCenter::findLocked(const std::string& id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

ActivityCenter::Record* ActivityCenter::findForChangeLocked(const std::string& id) {
  forgetDismissedLocked();
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

void ActivityCenter::forgetDismissedLocked() {
  const Duration now = Clock::uptime();
  // dismissals_ is oldest first, so the loop stops at the first entry that is not yet due. For
  // example, with a dismissal at uptime 3 s, at 12 s the gap is 9 s and the entry stays; at 13 s
  // it is erased.
  while (!dismissals_.empty() && now - dismissals_.front().at >= kForgetDismissedAfter) {
    // The id is moved out before the pop so the string outlives its queue entry. An id that
    // purgeDismissed has already erased is ignored by eraseLocked.
    const std::string id = std::move(dismissals_.front().id);
    dismissals_.pop_front();
    eraseLocked(id);
  }
}

void ActivityCenter::eraseLocked(const std::string& id) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  Record& record = it->second;
  // Streams are finished so that subscribers end. The map entry is erased last because position
  // and sequence are read from the record before then.
  cancelStaleTimerLocked(record);
  finishAll<PushToken>(record.tokenStreams);
  finishAll<ActivityLifecycleState>(record.stateStreams);
  order_.erase(record.position);
  unlistRunningLocked(record);
  records_.erase(it);
}

ActivityCenter::Record* ActivityCenter::resolveRunningLocked(const std::optional<std::string>& id) {
  refreshAllLocked();
  if (id) {
    Record* record = findForChangeLocked(*id);
    // With an id, the record counts only if it is still running. Without one, the newest running
    // record of any type is used; the at() lookup turns the const pointer into a mutable one.
    return record != nullptr && isRunning(record->data.state) ? record : nullptr;
  }
  const Record* latest = latestRunningLocked();
  return latest == nullptr ? nullptr : &records_.at(latest->data.id);
}

const ActivityCenter::Record* ActivityCenter::latestRunningLocked() const {
  const Record* latest = nullptr;
  for (const auto& [type, running] : running_) {
    ++recordsWalked_;
    // The newest running record is compared across types. For example, if type A's last sequence
    // is 4 and type B's is 7, B's record wins. The cost is one step per type, not per record.
    if (!running.empty() && (latest == nullptr || running.rbegin()->first > latest->sequence)) {
      latest = running.rbegin()->second;
    }
  }
  return latest;
}

void ActivityCenter::unlistRunningLocked(const Record& record) {
  auto it = running_.find(record.data.attributesType);
  if (it == running_.end()) return;
  it->second.erase(record.sequence);
}

std::vector<std::string> ActivityCenter::activityIds(const std::string& attributesType) const {
  MutexLock lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& id : order_) {
    ++recordsWalked_;
    // Walks every listed record, ended and dismissed ones included.
    if (records_.at(id).data.attributesType == attributesType) ids.push_back(id);
  }
  return ids;
}

std::vector<RunningActivity> ActivityCenter::runningActivities(const std::string& attributesType) const {
  MutexLock lock(mutex_);
  std::vector<RunningActivity> running;
  auto it = running_.find(attributesType);
  if (it == running_.end()) return running;
  running.reserve(it->second.size());
  recordsWalked_ += it->second.size();
  for (const auto& [sequence, record] : it->second) running.push_back({record->data.id, record->data.content});
  return running;
}

std::optional<ActivitySnapshot> ActivityCenter::snapshot(const std::string& id) const {
  MutexLock lock(mutex_);
  const Record* record = findLocked(id);
  if (record == nullptr) return std::nullopt;
  return snapshotLocked(*record);
}

std::vector<ActivitySnapshot> ActivityCenter::snapshots(const std::string& attributesType) const {
  std::vector<ActivitySnapshot> result;
  MutexLock lock(mutex_);
  for (const auto& id : order_) {
    ++recordsWalked_;
    const Record& record = records_.at(id);
    // An empty type name matches every record.
    if (!attributesType.empty() && record.data.attributesType != attributesType) continue;
    result.push_back(snapshotLocked(record));
  }
  return result;
}

ActivitySnapshot ActivityCenter::snapshotLocked(const Record& record) const {
  ActivitySnapshot snapshot = record.data;
  snapshot.pushTokenSubscriptions = liveCount<PushToken>(record.tokenStreams);
  snapshot.stateSubscriptions = liveCount<ActivityLifecycleState>(record.stateStreams);
  return snapshot;
}

std::optional<ActivityLifecycleState> ActivityCenter::state(const std::string& id) const {
  MutexLock lock(mutex_);
  const Record* record = findLocked(id);
  if (record == nullptr) return std::nullopt;
  return record->data.state;
}

std::optional<EncodedActivityContent> ActivityCenter::content(const std::string& id) const {
  MutexLock lock(mutex_);
  const Record* record = findLocked(id);
  if (record == nullptr) return std::nullopt;
  return record->data.content;
}

std::optional<PushToken> ActivityCenter::pushToken(const std::string& id) const {
  MutexLock lock(mutex_);
  const Record* record = findLocked(id);
  if (record == nullptr) return std::nullopt;
  return record->data.pushToken;
}

std::optional<PushToken> ActivityCenter::pushToStartToken(const std::string& attributesType) const {
  MutexLock lock(mutex_);
  auto it = pushToStartTokens_.find(attributesType);
  return it == pushToStartTokens_.end() ? std::nullopt : it->second;
}


void ActivityCenter::addActivitySink(const std::string& attributesType, ActivitySink sink) {
  MutexLock lock(mutex_);
  activitySinks_[attributesType].push_back(std::make_shared<ActivitySink>(std::move(sink)));
}

AsyncStream<PushToken> ActivityCenter::pushToStartTokenUpdates(const std::string& attributesType) {
  auto [stream, continuation] = AsyncStream<PushToken>::make();
  MutexLock lock(mutex_);
  pushToStartStreams_[attributesType].push_back(continuation);
  return std::move(stream);
}

AsyncStream<PushToken> ActivityCenter::pushTokenUpdates(const std::string& id) {
  auto [stream, continuation] = AsyncStream<PushToken>::make();
  MutexLock lock(mutex_);
  auto it = records_.find(id);
  // Unknown and no-longer-running activities get a stream that is finished at once.
  if (it == records_.end() || !isRunning(it->second.data.state)) {
    continuation.finish();
  } else {
    it->second.tokenStreams.push_back(continuation);
  }
  return std::move(stream);
}

AsyncStream<ActivityLifecycleState> ActivityCenter::activityStateUpdates(const std::string& id) {
  auto [stream, continuation] = AsyncStream<ActivityLifecycleState>::make();
  MutexLock lock(mutex_);
  auto it = records_.find(id);
  // State streams still accept ended activities; only unknown or dismissed ones are finished at
  // once.
  if (it == records_.end() || it->second.data.state == ActivityLifecycleState::Dismissed) {
    continuation.finish();
  } else {
    it->second.stateStreams.push_back(continuation);
  }
  return std::move(stream);
}

std::uint64_t ActivityCenter::recordsWalked() const {
  MutexLock lock(mutex_);
  return recordsWalked_;
}

void ActivityCenter::setStateLocked(Record& record, ActivityLifecycleState state) {
  // Setting the same state again yields nothing, so subscribers never see a repeat.
  if (record.data.state == state) return;
  record.data.state = state;
  if (!isRunning(state)) unlistRunningLocked(record);
  // The new state is yielded before any stream is finished, so subscribers see Dismissed or Ended
  // as their last value.
  yieldAll<ActivityLifecycleState>(record.stateStreams, state);
  if (!isRunning(state)) {
    finishAll<PushToken>(record.tokenStreams);
    cancelStaleTimerLocked(record);
  }
  if (state == ActivityLifecycleState::Dismissed) {
    finishAll<ActivityLifecycleState>(record.stateStreams);
    dismissals_.push_back(Dismissal{Clock::uptime(), record.data.id});
    // One timer is scheduled per dismissal. It reaches the service through shared() and forgets
    // whatever is due then; a timer that finds nothing due does nothing.
    TimerService::schedule(kForgetDismissedAfter, Executor::shared(), [] { shared().forgetTimerFired(); });
  }
}

std::vector<std::string> ActivityCenter::idsLocked() const {
  // Returns a copy so callers can change records, and so order_, while they walk it.
  recordsWalked_ += order_.size();
  return std::vector<std::string>(order_.begin(), order_.end());
}

void ActivityCenter::forgetTimerFired() {
  MutexLock lock(mutex_);
  forgetDismissedLocked();
}

}  // namespace platform

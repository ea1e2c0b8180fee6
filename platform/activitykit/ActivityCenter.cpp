#include "platform/activitykit/ActivityCenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/foundation/UUID.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Device.h"

namespace platform {
namespace {

constexpr Duration kLongestStaleTimer = std::chrono::hours(24 * 365);

bool isRunning(ActivityLifecycleState state) { return state == ActivityLifecycleState::Active || state == ActivityLifecycleState::Stale; }

// The first token of an activity: the bytes of its UUID id.
PushToken tokenFromId(const std::string& id) {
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
void yieldAll(std::vector<typename AsyncStream<T>::Continuation>& streams, const T& value) {
  std::erase_if(streams, [&](const auto& c) { return !c.yield(value); });
}

template <class T>
void finishAll(std::vector<typename AsyncStream<T>::Continuation>& streams) {
  for (auto& c : streams) c.finish();
  streams.clear();
}

// The size of the content state as the system encodes it; none when it is
// over the bound.
std::optional<std::size_t> encodedSizeWithinBound(const Json& state) {
  const std::size_t size = writeJson(state).size();
  if (size > kMaxEncodedContentStateBytes) return std::nullopt;
  return size;
}

[[noreturn]] void refuseTooLarge() {
  throw ActivityKitError("The content state is larger than " + std::to_string(kMaxEncodedContentStateBytes) +
                             " bytes once encoded.",
                         ActivityKitErrorCode::AttributesTooLarge);
}

bool pushFits(const char* kind, const Json& state) {
  if (encodedSizeWithinBound(state)) return true;
  systemLog(std::string("ActivityKit dropped a ") + kind + ": its content state is over " +
            std::to_string(kMaxEncodedContentStateBytes) + " bytes once encoded");
  return false;
}

}  // namespace

const char* activityStateName(ActivityLifecycleState state) {
  switch (state) {
    case ActivityLifecycleState::Active: return "active";
    case ActivityLifecycleState::Stale: return "stale";
    case ActivityLifecycleState::Ended: return "ended";
    case ActivityLifecycleState::Dismissed: return "dismissed";
  }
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

std::string ActivityCenter::request(const std::string& attributesType, Json attributes,
                                    EncodedActivityContent content, PushType pushType) {
  std::string id;
  {
    MutexLock lock(mutex_);
    if (requestError_) throw ActivityKitError(*requestError_);
    if (!enabled_) throw ActivityKitError("Live activities are disabled.");
    if (!encodedSizeWithinBound(content.state)) refuseTooLarge();
    id = addLocked(attributesType, std::move(attributes), std::move(content), pushType, ActivityOrigin::Request);
  }
  deliverArrivals();
  return id;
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
  if (pushType == PushType::Token) record.data.pushToken = tokenFromId(record.data.id);
  forgetDismissedLocked();
  const std::string newId = record.data.id;
  record.position = order_.insert(order_.end(), newId);
  record.sequence = nextSequence_++;
  Record& added = records_.emplace(newId, std::move(record)).first->second;
  running_[attributesType].emplace(added.sequence, &added);
  refreshLocked(added);
  scheduleStaleTimerLocked(added);
  arrivals_.push_back(Arrival{attributesType, newId, activitySinks_[attributesType]});
  return newId;
}

void ActivityCenter::deliverArrivals() {
  MutexLock lock(mutex_);
  if (deliveringArrivals_) return;
  deliveringArrivals_ = true;
  while (!arrivals_.empty()) {
    Arrival arrival = std::move(arrivals_.front());
    arrivals_.pop_front();
    lock.unlock();
    std::vector<std::shared_ptr<ActivitySink>> ended;
    for (const auto& sink : arrival.sinks) {
      if (!(*sink)(arrival.id)) ended.push_back(sink);
    }
    lock.lock();
    auto& sinks = activitySinks_[arrival.attributesType];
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
  while (!dismissals_.empty() && now - dismissals_.front().at >= kForgetDismissedAfter) {
    const std::string id = std::move(dismissals_.front().id);
    dismissals_.pop_front();
    eraseLocked(id);
  }
}

void ActivityCenter::eraseLocked(const std::string& id) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  Record& record = it->second;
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
    return record != nullptr && isRunning(record->data.state) ? record : nullptr;
  }
  const Record* latest = latestRunningLocked();
  return latest == nullptr ? nullptr : &records_.at(latest->data.id);
}

const ActivityCenter::Record* ActivityCenter::latestRunningLocked() const {
  const Record* latest = nullptr;
  for (const auto& [type, running] : running_) {
    ++recordsWalked_;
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

void ActivityCenter::update(const std::string& id, EncodedActivityContent content,
                            std::optional<AlertConfiguration> alert) {
  if (!encodedSizeWithinBound(content.state)) refuseTooLarge();
  MutexLock lock(mutex_);
  Record* record = findForChangeLocked(id);
  if (record == nullptr) return;
  refreshLocked(*record);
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
  record->data.ends.push_back(policy);
  // A final content over the bound is not shown; the end itself happens.
  if (finalContent && isRunning(record->data.state) && encodedSizeWithinBound(finalContent->state)) {
    record->data.content = std::move(*finalContent);
  }
  cancelStaleTimerLocked(*record);
  if (policy == DismissalPolicy::Immediate) {
    setStateLocked(*record, ActivityLifecycleState::Dismissed);
  } else if (isRunning(record->data.state)) {
    setStateLocked(*record, ActivityLifecycleState::Ended);
  }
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
  if (it == records_.end() || it->second.data.state == ActivityLifecycleState::Dismissed) {
    continuation.finish();
  } else {
    it->second.stateStreams.push_back(continuation);
  }
  return std::move(stream);
}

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
  refreshAllLocked();
  std::vector<std::string> changed;
  for (const auto& each : id ? std::vector<std::string>{*id} : idsLocked()) {
    Record* record = findForChangeLocked(each);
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
    if (record == nullptr || !isRunning(record->data.state)) continue;
    setStateLocked(*record, ActivityLifecycleState::Ended);
    changed.push_back(each);
  }
  return changed;
}

std::optional<std::string> ActivityCenter::pushStart(const std::string& attributesType, Json attributes,
                                                     Json contentState, std::optional<Date> staleDate) {
  if (!Device::current().isSystemVersionAtLeast(17, 2)) return std::nullopt;
  if (!pushFits("push-to-start", contentState)) return std::nullopt;
  std::string id;
  {
    MutexLock lock(mutex_);
    if (!enabled_) return std::nullopt;
    id = addLocked(attributesType, std::move(attributes), EncodedActivityContent{std::move(contentState), staleDate, 0},
                   PushType::Token, ActivityOrigin::RemotePush);
  }
  deliverArrivals();
  return id;
}

bool ActivityCenter::pushUpdate(const std::optional<std::string>& id, Json contentState,
                                std::optional<Date> staleDate) {
  if (!pushFits("push update", contentState)) return false;
  MutexLock lock(mutex_);
  Record* record = resolveRunningLocked(id);
  if (record == nullptr) return false;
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
  yieldAll<PushToken>(record->tokenStreams, token);
  return true;
}

void ActivityCenter::setPushToStartToken(const std::string& attributesType, PushToken token) {
  MutexLock lock(mutex_);
  pushToStartTokens_[attributesType] = token;
  yieldAll<PushToken>(pushToStartStreams_[attributesType], token);
}

std::optional<std::string> ActivityCenter::latestRunningActivityId() const {
  MutexLock lock(mutex_);
  const Record* record = latestRunningLocked();
  return record == nullptr ? std::nullopt : std::optional<std::string>(record->data.id);
}

std::size_t ActivityCenter::purgeDismissed() {
  MutexLock lock(mutex_);
  forgetDismissedLocked();
  std::vector<std::string> dismissed;
  for (const auto& id : order_) {
    ++recordsWalked_;
    if (records_.at(id).data.state == ActivityLifecycleState::Dismissed) dismissed.push_back(id);
  }
  for (const auto& id : dismissed) eraseLocked(id);
  dismissals_.clear();
  return dismissed.size();
}

std::uint64_t ActivityCenter::recordsWalked() const {
  MutexLock lock(mutex_);
  return recordsWalked_;
}

void ActivityCenter::setStateLocked(Record& record, ActivityLifecycleState state) {
  if (record.data.state == state) return;
  record.data.state = state;
  if (!isRunning(state)) unlistRunningLocked(record);
  yieldAll<ActivityLifecycleState>(record.stateStreams, state);
  if (!isRunning(state)) {
    finishAll<PushToken>(record.tokenStreams);
    cancelStaleTimerLocked(record);
  }
  if (state == ActivityLifecycleState::Dismissed) {
    finishAll<ActivityLifecycleState>(record.stateStreams);
    dismissals_.push_back(Dismissal{Clock::uptime(), record.data.id});
    TimerService::schedule(kForgetDismissedAfter, Executor::shared(), [] { shared().forgetTimerFired(); });
  }
}

void ActivityCenter::setContentLocked(Record& record, EncodedActivityContent content) {
  record.data.content = std::move(content);
  cancelStaleTimerLocked(record);
  const auto& stale = record.data.content.staleDate;
  if (record.data.state == ActivityLifecycleState::Stale && (!stale || Date::now() < *stale)) {
    setStateLocked(record, ActivityLifecycleState::Active);
  }
  refreshLocked(record);
  scheduleStaleTimerLocked(record);
}

void ActivityCenter::refreshLocked(Record& record) {
  const auto& stale = record.data.content.staleDate;
  if (record.data.state == ActivityLifecycleState::Active && stale && Date::now() >= *stale) {
    setStateLocked(record, ActivityLifecycleState::Stale);
  }
}

void ActivityCenter::refreshAllLocked() {
  forgetDismissedLocked();
  // Only a running record can turn stale, and turning stale keeps it running.
  for (auto& [type, running] : running_) {
    recordsWalked_ += running.size();
    for (auto& [sequence, record] : running) refreshLocked(*record);
  }
}

std::vector<std::string> ActivityCenter::idsLocked() const {
  recordsWalked_ += order_.size();
  return std::vector<std::string>(order_.begin(), order_.end());
}

void ActivityCenter::scheduleStaleTimerLocked(Record& record) {
  const auto& stale = record.data.content.staleDate;
  if (record.data.state != ActivityLifecycleState::Active || !stale) return;
  const double seconds = stale->timeIntervalSince1970 - Date::now().timeIntervalSince1970;
  // A stale date that lies further away than the longest timer is checked
  // again when that timer fires; an unbounded delay would not fit in the
  // integer and could fire at once, over and over.
  const double nanoseconds = std::ceil(seconds * 1e9);
  Duration delay = kLongestStaleTimer;
  if (nanoseconds < 1.0) {
    delay = Duration(1);
  } else if (nanoseconds < static_cast<double>(kLongestStaleTimer.count())) {
    delay = Duration(static_cast<std::int64_t>(nanoseconds));
  }
  const std::string id = record.data.id;
  const std::uint64_t generation = ++record.staleGeneration;
  record.staleTimer =
      TimerService::schedule(delay, Executor::shared(), [id, generation] { shared().staleTimerFired(id, generation); });
}

void ActivityCenter::cancelStaleTimerLocked(Record& record) {
  ++record.staleGeneration;
  if (record.staleTimer) TimerService::cancel(*record.staleTimer);
  record.staleTimer.reset();
}

void ActivityCenter::staleTimerFired(const std::string& id, std::uint64_t generation) {
  MutexLock lock(mutex_);
  Record* record = findForChangeLocked(id);
  if (record == nullptr || record->staleGeneration != generation) return;
  record->staleTimer.reset();
  refreshLocked(*record);
  // Rounding can fire the timer a hair early: try again for the rest.
  scheduleStaleTimerLocked(*record);
}

void ActivityCenter::forgetTimerFired() {
  MutexLock lock(mutex_);
  forgetDismissedLocked();
}

}  // namespace platform

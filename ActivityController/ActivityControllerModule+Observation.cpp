// Watching the system's live activities: push tokens, arrivals, ends, and the
// rule of one running activity per group.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/ActivityKind.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ActivityTokenEvent.h"
#include "ActivityController/LiveActivitySupport.h"
#include "platform/dispatch/Executor.h"
#include "platform/log/LogSink.h"

namespace tessaly {
namespace {

// The system's lifecycle state of an activity, not the activity-state JSON.
using SystemState = platform::ActivityLifecycleState;
using platform::AsyncStream;
using platform::PushToken;


bool isRunning(SystemState state) { return state == SystemState::Active || state == SystemState::Stale; }

// Holds one activity's events (see ActivityEventOrder) for a scope; the
// release runs when the scope ends.
class EventHold {
public:
  EventHold(bool held, std::function<void()> release) : held_(held), release_(std::move(release)) {}
  ~EventHold() {
    if (held_) release_();
  }
  EventHold(const EventHold&) = delete;
  EventHold& operator=(const EventHold&) = delete;
  explicit operator bool() const { return held_; }

private:
  const bool held_;
  const std::function<void()> release_;
};

struct DuplicateEntry {
  ActivityControllerModule::LiveActivity activity;
  std::int64_t creationKey;
  std::int64_t unlockKey;
};

}  // namespace

std::vector<ActivityControllerModule::LiveActivity> ActivityControllerModule::currentActivities() {
  std::vector<LiveActivity> activities;
  for (auto& running : LiveActivity::running()) activities.push_back(std::move(running.activity));
  return activities;
}

std::string ActivityControllerModule::hexString(const PushToken& token) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(token.size() * 2);
  for (const std::uint8_t byte : token) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

void ActivityControllerModule::sendTokenEvent(platform::Value body) { sendEvent(kTokenEventName, std::move(body)); }

void ActivityControllerModule::sendActivityEvent(const std::string& id, platform::Value body) {
  if (!eventOrder_.hold(id)) return;
  sendTokenEvent(std::move(body));
  releaseActivityEvents(id);
}

void ActivityControllerModule::releaseActivityEvents(const std::string& id) {
  if (auto state = eventOrder_.release(id)) sendTokenEvent(ActivityTokenEvent::ended(id, *state));
}

void ActivityControllerModule::reportEnd(const std::string& id, SystemState state) {
  {
    platform::MutexLock guard(stateLock_);
    observedActivityIds_.erase(id);
  }
  const std::string name = platform::activityStateName(state);
  if (eventOrder_.end(id, name)) sendTokenEvent(ActivityTokenEvent::ended(id, name));
}

void ActivityControllerModule::startObservers() {
  if (!liveActivitiesSupported()) return;
  {
    platform::MutexLock guard(stateLock_);
    if (pushTokenObserversStarted_) return;
    pushTokenObserversStarted_ = true;
  }
  auto self = this->self();
  // Streams are subscribed here, before the tasks run, so that nothing that
  // happens in between is missed.
  if (pushToStartSupported()) {
    auto tokens = std::make_shared<AsyncStream<PushToken>>(LiveActivity::pushToStartTokenUpdates());
    platform::spawnTask([self, tokens] {
      while (auto token = tokens->next()) self->sendTokenEvent(ActivityTokenEvent::pushToStart(hexString(*token)));
    });
  }
  auto arrivals = std::make_shared<AsyncStream<LiveActivity>>(LiveActivity::activityUpdates());
  platform::spawnTask([self, arrivals] {
    for (const auto& activity : currentActivities()) self->observeActivity(activity);
    self->startCoverScan(CoverDownloadTrigger::launch, [] {});
    // One arrival at a time: the duplicate check must see the list settle.
    while (auto activity = arrivals->next()) {
      // Held from here, an end that the watch sees waits until "started" is out.
      const std::string id = activity->id();
      const EventHold hold(self->eventOrder_.hold(id), [&self, &id] { self->releaseActivityEvents(id); });
      // Every arrival runs the check, also one that ended before its turn:
      // the list may have changed meanwhile (a text updated into another
      // group). Only its own events are left out.
      const auto kept = self->endDuplicateActivities();
      if (!hold) continue;
      if (kept.count(activity->id()) == 0) continue;
      // Dismissed since the duplicate check read it running: it did not start.
      if (!self->observeActivity(*activity)) continue;
      self->sendTokenEvent(ActivityTokenEvent::started(activity->id(), activity->contentState().data));
      if (auto text = self->localizeCover(*activity, CoverDownloadTrigger::activityStarted)) {
        self->sendTokenEvent(ActivityTokenEvent::started(activity->id(), *text));
      }
    }
  });
}

void ActivityControllerModule::emitCurrentTokens() {
  if (!liveActivitiesSupported()) return;
  if (pushToStartSupported()) {
    if (auto token = LiveActivity::pushToStartToken()) {
      sendTokenEvent(ActivityTokenEvent::pushToStart(hexString(*token)));
    }
  }
  for (const auto& activity : currentActivities()) {
    if (auto token = activity.pushToken()) {
      sendActivityEvent(activity.id(), ActivityTokenEvent::update(hexString(*token), activity.id()));
    }
  }
}

bool ActivityControllerModule::observeActivity(const LiveActivity& activity) {
  const std::string id = activity.id();
  // Held while the watch begins, so that an end it sees comes after the
  // update for the current token. An activity whose end was reported is
  // never watched again.
  const EventHold hold(eventOrder_.hold(id), [this, &id] { releaseActivityEvents(id); });
  if (!hold) return false;
  {
    platform::MutexLock guard(stateLock_);
    if (!observedActivityIds_.insert(id).second) return true;
  }
  auto tokens = std::make_shared<AsyncStream<PushToken>>(activity.pushTokenUpdates());
  auto states = std::make_shared<AsyncStream<SystemState>>(activity.activityStateUpdates());

  if (auto token = activity.pushToken()) sendTokenEvent(ActivityTokenEvent::update(hexString(*token), id));

  // An activity can end before its watch begins (the duplicate check may end
  // one that "start" has just answered); its end is reported all the same.
  if (const SystemState now = activity.activityState(); !isRunning(now)) {
    reportEnd(id, now);
    return false;
  }

  platform::spawnTask([self = self(), id, tokens] {
    while (auto token = tokens->next()) self->sendActivityEvent(id, ActivityTokenEvent::update(hexString(*token), id));
  });
  platform::spawnTask([self = self(), id, states] {
    while (auto state = states->next()) {
      if (!isRunning(*state)) {
        self->reportEnd(id, *state);
        return;
      }
    }
  });
  return true;
}

ActivityControllerModule::DuplicateKeys ActivityControllerModule::duplicateKeys(std::string data) {
  const auto state = decodeActivityState(data);
  DuplicateKeys keys{std::move(data), state.has_value(), activityGroup(state), 0, 0};
  if (state) {
    keys.creationKey = state->createdAt.value_or(0);
    keys.unlockKey = state->series ? state->series->nextReleaseTs.value_or(0) : 0;
  }
  return keys;
}

std::set<std::string> ActivityControllerModule::endDuplicateActivities() {
  std::map<std::string, DuplicateKeys> known;
  {
    platform::MutexLock guard(stateLock_);
    known.swap(duplicateKeys_);
  }
  std::map<std::string, DuplicateKeys> running;
  std::map<ActivityGroup, std::vector<DuplicateEntry>> groups;
  for (auto& [activity, state] : LiveActivity::running()) {
    auto it = known.find(activity.id());
    const bool unchanged = it != known.end() && it->second.data == state.data;
    DuplicateKeys keys = unchanged ? std::move(it->second) : duplicateKeys(std::move(state.data));
    // The keys of an unchanged text are kept, but its decode failure is
    // reported at every check, as a fresh decode would.
    if (unchanged && !keys.decoded) platform::systemLog(kActivityStateDecodeFailure);
    groups[keys.group].push_back(DuplicateEntry{activity, keys.creationKey, keys.unlockKey});
    running.emplace(activity.id(), std::move(keys));
  }
  {
    platform::MutexLock guard(stateLock_);
    duplicateKeys_ = std::move(running);
  }

  std::set<std::string> kept;
  for (auto& [group, entries] : groups) {
    std::stable_sort(entries.begin(), entries.end(), [](const DuplicateEntry& a, const DuplicateEntry& b) {
      if (a.creationKey != b.creationKey) return a.creationKey > b.creationKey;
      return a.unlockKey > b.unlockKey;
    });
    kept.insert(entries.front().activity.id());
    for (auto it = entries.begin() + 1; it != entries.end(); ++it) {
      platform::debugLog("Ending duplicate live activity " + it->activity.id());
      it->activity.end(std::nullopt, platform::DismissalPolicy::Immediate);
    }
  }
  return kept;
}

}  // namespace tessaly

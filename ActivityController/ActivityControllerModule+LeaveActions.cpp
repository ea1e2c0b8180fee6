// What the module does by itself when the user leaves the app: replace old
// show activities with fresh copies, and start the armed activity-state text.
#include <cmath>
#include <cstdint>
#include <limits>

#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/ActivityKind.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ActivityStateContent.h"
#include "ActivityController/ActivityTokenEvent.h"
#include "ActivityController/LiveActivitySupport.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/SaturatingTime.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/UIKitNotifications.h"

namespace tessaly {
namespace {

using platform::Json;

// Younger show activities are left as they are on leaving.
constexpr std::int64_t kRestartAgeMs = 600'000;

// An age that does not fit 64 bits is as old as can be when the activity was
// created before 1970 and as young as can be otherwise.
bool isOlderThanRestartAge(std::int64_t nowMs, std::int64_t createdAt) {
  std::int64_t age = 0;
  if (__builtin_sub_overflow(nowMs, createdAt, &age)) return createdAt < 0;
  return age >= kRestartAgeMs;
}

std::optional<Json> readObject(const std::string& text) {
  auto value = platform::parseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::optional<std::string> writeObject(const Json& object) {
  try {
    return platform::writeJson(object);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The whole-number part of a JSON number, when it fits 64 bits.
std::optional<std::int64_t> integerPart(const Json& number) {
  if (number.is_number_integer()) return number.get<std::int64_t>();
  if (number.is_number_unsigned()) {
    const auto value = number.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  const double value = std::trunc(number.get<double>());
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The reward's end time for an armed text. False when the sum leaves the
// 64-bit range: the text cannot be shown and is dropped.
bool setRewardEndTime(Json& object, std::int64_t nowMs) {
  auto reward = object.find("reward");
  if (reward == object.end() || !reward->is_object()) return true;
  auto duration = reward->find("timerDurationMs");
  if (duration == reward->end() || !duration->is_number()) return true;
  const auto durationMs = integerPart(*duration);
  std::int64_t endMs = 0;
  if (!durationMs || __builtin_add_overflow(nowMs, *durationMs, &endMs)) return false;
  (*reward)["timerEndTs"] = endMs;
  return true;
}

}  // namespace

void ActivityControllerModule::registerLifecycleObservers() {
  struct Observed {
    const char* name;
    void (ActivityControllerModule::*handler)();
  };
  const Observed observed[] = {
      {platform::kApplicationWillResignActiveNotification, &ActivityControllerModule::handleLeave},
      {platform::kSceneWillDeactivateNotification, &ActivityControllerModule::handleLeave},
      {platform::kApplicationDidBecomeActiveNotification, &ActivityControllerModule::handleBecomeActive},
      {platform::kSceneDidActivateNotification, &ActivityControllerModule::handleBecomeActive},
  };
  const std::weak_ptr<ActivityControllerModule> weak = self();
  std::vector<platform::Subscription> observers;
  for (const Observed& entry : observed) {
    observers.push_back(platform::NotificationCenter::defaultCenter().observe(
        entry.name, nullptr, platform::DeliveryQueue::MainQueue,
        [weak, handler = entry.handler](const platform::Notification&) {
          if (auto module = weak.lock()) ((*module).*handler)();
        }));
  }
  std::vector<platform::Subscription> replaced;
  {
    platform::MutexLock guard(stateLock_);
    replaced = std::exchange(lifecycleObservers_, std::move(observers));
  }
  // `replaced` cancels its observers here, outside the lock.
}

void ActivityControllerModule::removeLifecycleObservers() {
  std::vector<platform::Subscription> observers;
  {
    platform::MutexLock guard(stateLock_);
    observers = std::exchange(lifecycleObservers_, {});
  }
  // `observers` cancels them here, outside the lock.
}

void ActivityControllerModule::handleBecomeActive() {
  {
    platform::MutexLock guard(stateLock_);
    leaveHandled_ = false;
  }
  if (liveActivitiesSupported()) startCoverScan(CoverDownloadTrigger::foreground, [] {});
}

void ActivityControllerModule::handleLeave() {
  if (!liveActivitiesSupported()) return;
  bool restart = false;
  std::optional<std::string> pending;
  {
    platform::MutexLock guard(stateLock_);
    if (leaveHandled_) return;
    leaveHandled_ = true;
    restart = restartShowOnLeave_;
    pending = pendingLeaveStart_;
  }
  // Switched off by the user: this leave counts as handled, the armed text stays.
  if (!platform::ActivityAuthorizationInfo().areActivitiesEnabled()) return;
  if (restart) restartShowActivities();
  if (!pending || !startArmedActivity(*pending)) return;
  platform::MutexLock guard(stateLock_);
  // "setLeaveActions" may have armed another text meanwhile; that one stays.
  if (pendingLeaveStart_ == pending) pendingLeaveStart_.reset();
}

void ActivityControllerModule::restartShowActivities() {
  CHECK_ON_MAIN_THREAD();
  const platform::Date now = platform::Date::now();
  // The validation's rule for the current millisecond: the rewritten text
  // and its check agree on "now".
  const std::int64_t nowMs = platform::millisecondsFromSeconds(now.timeIntervalSince1970);
  for (const auto& old : currentActivities()) {
    const std::string oldText = old.contentState().data;
    const auto state = decodeActivityState(oldText);
    if (!state) continue;
    const ActivityKind kind = activityKind(*state);
    if (kind == ActivityKind::reward) continue;
    if (state->createdAt && !isOlderThanRestartAge(nowMs, *state->createdAt)) continue;

    auto object = readObject(oldText);
    if (!object) continue;
    (*object)["createdAt"] = nowMs;
    (*object)["initiatedBy"] = "app";
    const std::int64_t unlockMs = state->series ? state->series->nextReleaseTs.value_or(0) : 0;
    if (kind == ActivityKind::countdown && state->forceUnlocked != true && unlockMs <= nowMs) {
      (*object)["forceUnlocked"] = true;
    }
    const auto text = writeObject(*object);
    if (!text) continue;

    const NewActivity request = requestNewActivity(*text, now, RequireSeries::no);
    if (request.refusal) continue;
    if (!request.activity) {
      platform::debugLog("Failed to restart live activity " + old.id() + ": " + request.errorDescription);
      continue;
    }
    observeActivity(*request.activity);
    sendTokenEvent(ActivityTokenEvent::restarted(request.activity->id(), old.id(), *text));
    platform::spawnTask([old]() mutable { old.end(std::nullopt, platform::DismissalPolicy::Immediate); });
  }
}

bool ActivityControllerModule::startArmedActivity(const std::string& json) {
  auto object = readObject(json);
  if (!object) return true;
  const auto state = decodeActivityState(json);
  if (!state) return true;

  const bool armedIsReward = activityKind(*state) == ActivityKind::reward;
  for (const auto& running : currentActivities()) {
    const auto runningState = decodeActivityState(running.contentState().data);
    // A running text that does not decode belongs to no group and blocks nothing.
    if (runningState && (activityKind(*runningState) == ActivityKind::reward) == armedIsReward) return true;
  }

  const platform::Date now = platform::Date::now();
  const std::int64_t nowMs = platform::millisecondsFromSeconds(now.timeIntervalSince1970);
  (*object)["createdAt"] = nowMs;
  (*object)["initiatedBy"] = "app";
  if (!setRewardEndTime(*object, nowMs)) return true;
  const auto text = writeObject(*object);
  if (!text) return true;

  const NewActivity request = requestNewActivity(*text, now, RequireSeries::yes);
  if (request.refusal) return true;
  if (!request.activity) {
    platform::debugLog("Failed to start the armed live activity: " + request.errorDescription);
    return false;
  }
  observeActivity(*request.activity);
  sendTokenEvent(ActivityTokenEvent::leaveStarted(request.activity->id(), *text));
  return true;
}

}  // namespace tessaly

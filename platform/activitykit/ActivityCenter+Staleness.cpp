// Staleness: an active activity turns Stale at its stale date, by a timer
// or by a mutator that finds the date come; a new content may make it
// Active again.
#include <chrono>
#include <cmath>

#include "platform/activitykit/ActivityCenter.h"
#include "platform/dispatch/Executor.h"

namespace platform {
namespace {

constexpr Duration kLongestStaleTimer = std::chrono::hours(24 * 365);

}  // namespace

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

}  // namespace platform

#pragma once
// Timers of the whole system. A timer posts its task to its queue when the
// Clock reaches its deadline. With the real clock a service thread does this;
// with the manual clock nothing fires until fireNextDue() is called (the test
// environment and the runner do so while advancing time), and timers fire in
// deadline order, equal deadlines in scheduling order. A timer holds its
// queue (shared-owned, see TaskQueue.h) until it fires or is cancelled.
//
// Lock order: the timers' lock is taken last but for the work tracker's
// (ACQUIRED_BEFORE(WorkTracker::mutex)). Callers may hold their own
// lock while they schedule or cancel (the live-activity service does; its
// lock says ACQUIRED_BEFORE(TimerService::mutex)); a timer's task is posted
// after the timers' lock is released.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/dispatch/TaskQueue.h"
#include "platform/dispatch/WorkTracker.h"
#include "platform/locking/Mutex.h"

namespace platform {

using TimerId = std::uint64_t;

class TimerService {
public:
  static TimerId schedule(Duration delay, std::shared_ptr<TaskQueue> queue, Task task);
  // The same for a queue at hand: the timer holds queue.owner().
  static TimerId schedule(Duration delay, TaskQueue& queue, Task task);
  static void cancel(TimerId id);
  // Manual clock: posts the earliest timer due at or before `limit` (uptime),
  // first moving the clock to its deadline; false when none is due.
  static bool fireNextDue(Duration limit);
  // The earliest deadline (uptime), if any timer is pending. Only tests use it.
  static std::optional<Duration> nextDeadline();

  // The timers' lock, named here so that other locks can be ordered before
  // it; only the timer service takes it.
  static Mutex mutex ACQUIRED_BEFORE(WorkTracker::mutex);
};

}  // namespace platform

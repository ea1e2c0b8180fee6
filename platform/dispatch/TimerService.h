#pragma once
// Timers of the whole system. A timer posts its task to its queue when the
// Clock reaches its deadline. With the real clock a service thread does this;
// with the manual clock nothing fires until fireNextDue() is called (the test
// environment and the runner do so while advancing time), and timers fire in
// deadline order, equal deadlines in scheduling order. A timer holds its
// queue (shared-owned, see TaskQueue.h) until it fires or is cancelled.
// The service owns its thread: stopThread() (the platform's shutdown, see
// Shutdown.h) stops and joins it, and the next timer on the real clock
// starts another. Its state lives for the process, leaked on purpose.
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
  // Stops and joins the real clock's thread, if one runs. Pending timers
  // stay; none is posted until the next schedule() starts a thread again.
  static void stopThread();

  // The timers' lock, named here so that other locks can be ordered before
  // it; only the timer service takes it.
  static Mutex mutex ACQUIRED_BEFORE(WorkTracker::mutex);
};

}  // namespace platform

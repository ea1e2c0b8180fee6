#pragma once
// Knows when the simulated device is idle. Every unit of work that can still
// make progress is counted: a task posted to any queue counts from its post
// until it has run, and a thread that blocks in one of the platform's waits
// (TrackedCondition) stops counting until someone wakes it; the waker counts
// it again before the wait returns, so there is no instant at which woken
// work looks idle. Idle means the count is zero: every queue is empty and
// every task is finished or blocked. Timers that are not yet due are not
// work: virtual time moves only when a test or the runner advances it.
// The count never goes below zero: an end() without its begin() is a fatal
// error ("work count below zero"), not idleness.
//
// Lock order: the tracker's lock (WorkTracker::mutex) is the innermost of
// the platform. It is taken under other locks (a TrackedCondition is
// notified with its mutex held) and never held while another lock is taken;
// locks that are held while it is taken say ACQUIRED_BEFORE(WorkTracker::mutex).
#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "platform/locking/Mutex.h"

namespace platform {

class WorkTracker {
public:
  static void begin(std::int64_t units = 1);
  static void end(std::int64_t units = 1);
  static std::int64_t pending();
  // Blocks until the count is zero, or `changed` is signalled, or the real
  // deadline passes; returns the count seen last.
  static std::int64_t waitForChange(std::chrono::steady_clock::time_point deadline);
  // Wakes waitForChange (the main queue calls it when work is posted there).
  static void notifyChange();

  // Whether the calling thread is running counted work (a queued task). Only
  // such a thread stops counting while it waits.
  static bool isRunningCountedWork();

  // The tracker's lock, named here for the lock order; only the tracker
  // takes it.
  static Mutex mutex;
};

// Marks the calling thread as running one counted task for its lifetime.
class CountedWorkScope {
public:
  CountedWorkScope();
  ~CountedWorkScope();
  CountedWorkScope(const CountedWorkScope&) = delete;
  CountedWorkScope& operator=(const CountedWorkScope&) = delete;
};

// Runs one counted task: the calling thread runs counted work while it runs,
// and the task's unit of work ends when the guard goes, also when the task
// throws. Every queue runs its tasks through it.
class CountedTaskGuard {
public:
  CountedTaskGuard() = default;
  ~CountedTaskGuard() { WorkTracker::end(); }
  CountedTaskGuard(const CountedTaskGuard&) = delete;
  CountedTaskGuard& operator=(const CountedTaskGuard&) = delete;

private:
  CountedWorkScope scope_;
};

// A condition variable whose waits the WorkTracker knows about, bound to the
// one mutex that its waiters and notifiers hold (like
// std::condition_variable_any with that mutex). Notify with the mutex held.
class TrackedCondition {
public:
  explicit TrackedCondition(Mutex& mutex) : mutex_(mutex) {}
  TrackedCondition(const TrackedCondition&) = delete;
  TrackedCondition& operator=(const TrackedCondition&) = delete;

  // `lock` holds the mutex; `ready` runs with it held. The analysis cannot
  // tie the caller's name for the mutex to mutex_, so the caller's side is
  // not checked (as in std's waits; predicates say REQUIRES(theirMutex)
  // themselves), while the members below are.
  template <class Predicate>
  void wait(MutexLock& lock, Predicate ready) {
    assertHeld();
    const bool counted = WorkTracker::isRunningCountedWork();
    while (!holds(ready)) {
      // Waiting for the next notification, not for a token: a waiter that
      // arrives after a notification cannot take the wake-up of one before it.
      const auto seen = generation_;
      if (counted) {
        // A thread outside the queues (a test's own thread) was never
        // counted, so only queued work stops counting here.
        ++waiters_;
        WorkTracker::end();
      }
      cv_.wait(lock, [&]() REQUIRES(mutex_) { return generation_ != seen; });
    }
  }
  // Wakes every waiter; each counted one is counted as work again before it
  // returns.
  void notifyAll() {
    assertHeld();
    ++generation_;
    if (waiters_ > 0) {
      WorkTracker::begin(waiters_);
      waiters_ = 0;
    }
    cv_.notify_all();
  }

private:
  // Both members run with the mutex held by contract (see above).
  void assertHeld() const ASSERT_CAPABILITY(mutex_) {}
  template <class Predicate>
  static bool holds(Predicate& ready) NO_THREAD_SAFETY_ANALYSIS {
    return ready();
  }

  Mutex& mutex_;
  std::condition_variable_any cv_;
  std::int64_t waiters_ GUARDED_BY(mutex_) = 0;
  std::uint64_t generation_ GUARDED_BY(mutex_) = 0;
};

}  // namespace platform

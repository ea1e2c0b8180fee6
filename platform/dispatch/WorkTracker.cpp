/*
 * Keeps one process-wide count of pending work and a generation number, both under
 * WorkTracker::mutex. begin() and end() move the count, while end() at zero and notifyChange()
 * bump the generation and wake waitForChange(). That wait returns once the count is at or below
 * zero, the generation has moved, or the deadline has passed. A separate thread-local depth marks
 * the threads that are running counted tasks.
 */
#include "platform/dispatch/WorkTracker.h"

#include <string>

#include "platform/dispatch/Fatal.h"
#include "platform/locking/Mutex.h"

namespace platform {

Mutex WorkTracker::mutex;

namespace {

struct State {
  std::condition_variable_any changed;
  std::int64_t pending GUARDED_BY(WorkTracker::mutex) = 0;
  std::uint64_t generation GUARDED_BY(WorkTracker::mutex) = 0;
};

State& state() {
  // Never deleted, so the state stays usable for the whole process, also while static objects are
  // being destroyed.
  static State* s = new State;
  return *s;
}

// A depth rather than a flag: with nested CountedWorkScopes on one thread, the thread stays marked
// until the outermost one ends.
thread_local int countedWorkDepth = 0;

}  // namespace

bool WorkTracker::isRunningCountedWork() { return countedWorkDepth > 0; }

CountedWorkScope::CountedWorkScope() { ++countedWorkDepth; }
CountedWorkScope::~CountedWorkScope() { --countedWorkDepth; }

void WorkTracker::begin(std::int64_t units) {
  auto& s = state();
  MutexLock lock(WorkTracker::mutex);
  s.pending += units;
}

void WorkTracker::end(std::int64_t units) {
  auto& s = state();
  std::int64_t now = 0;
  {
    MutexLock lock(WorkTracker::mutex);
    s.pending -= units;
    now = s.pending;
    // Reaching zero wakes every waiter even without notifyChange(); for example, with pending at
    // 1, end() leaves 0, bumps the generation and notifies.
    if (now <= 0) {
      ++s.generation;
      s.changed.notify_all();
    }
  }
  // More ends than begins would look idle while work still runs.
  if (now < 0) fatalError("work count below zero (" + std::to_string(now) + ")");
}

std::int64_t WorkTracker::pending() {
  auto& s = state();
  MutexLock lock(WorkTracker::mutex);
  return s.pending;
}

std::int64_t WorkTracker::waitForChange(std::chrono::steady_clock::time_point deadline) {
  auto& s = state();
  MutexLock lock(WorkTracker::mutex);
  // The generation is remembered before waiting, so any later bump ends the wait even while the
  // count stays above zero.
  const auto seen = s.generation;
  // The predicate runs with the lock held, which the analysis cannot see through the wait.
  s.changed.wait_until(lock, deadline,
                       [&]() NO_THREAD_SAFETY_ANALYSIS { return s.pending <= 0 || s.generation != seen; });
  return s.pending;
}

void WorkTracker::notifyChange() {
  auto& s = state();
  MutexLock lock(WorkTracker::mutex);
  ++s.generation;
  s.changed.notify_all();
}

}  // namespace platform

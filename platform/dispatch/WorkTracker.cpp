#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {

struct State {
  Mutex mutex;
  std::condition_variable_any changed;
  std::int64_t pending GUARDED_BY(mutex) = 0;
  std::uint64_t generation GUARDED_BY(mutex) = 0;
};

State& state() {
  static State* s = new State;
  return *s;
}

thread_local int countedWorkDepth = 0;

}  // namespace

bool WorkTracker::isRunningCountedWork() { return countedWorkDepth > 0; }

CountedWorkScope::CountedWorkScope() { ++countedWorkDepth; }
CountedWorkScope::~CountedWorkScope() { --countedWorkDepth; }

void WorkTracker::begin(std::int64_t units) {
  auto& s = state();
  MutexLock lock(s.mutex);
  s.pending += units;
}

void WorkTracker::end(std::int64_t units) {
  auto& s = state();
  MutexLock lock(s.mutex);
  s.pending -= units;
  if (s.pending <= 0) {
    ++s.generation;
    s.changed.notify_all();
  }
}

std::int64_t WorkTracker::pending() {
  auto& s = state();
  MutexLock lock(s.mutex);
  return s.pending;
}

std::int64_t WorkTracker::waitForChange(std::chrono::steady_clock::time_point deadline) {
  auto& s = state();
  MutexLock lock(s.mutex);
  const auto seen = s.generation;
  s.changed.wait_until(lock, deadline, [&]() REQUIRES(s.mutex) { return s.pending <= 0 || s.generation != seen; });
  return s.pending;
}

void WorkTracker::notifyChange() {
  auto& s = state();
  MutexLock lock(s.mutex);
  ++s.generation;
  s.changed.notify_all();
}

}  // namespace platform

#include "platform/dispatch/Idle.h"

#include <string>

#include "platform/dispatch/Fatal.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SaturatingTime.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);

// Off the main thread the main queue would never be pumped; inside a queued
// task the task's own unit of work keeps the count above zero for good.
void requireDriver(const char* operation) {
  if (!MainThread::isCurrent()) {
    fatalError(std::string(operation) + " is for the main thread only, called from another thread");
  }
  if (WorkTracker::isRunningCountedWork()) {
    fatalError(std::string(operation) + " called from inside a queued task, which would wait for itself");
  }
}

}  // namespace

bool settle(std::chrono::milliseconds bound) {
  requireDriver("settle()");
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto& main = MainQueue::shared();
  for (;;) {
    main.runUntilIdle();
    if (WorkTracker::pending() == 0) {
      // With the manual clock a timer that is already due fires without time
      // moving; with the real clock the timer thread does that.
      if (Clock::isManual() && TimerService::fireNextDue(Clock::uptime())) continue;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wake at least now and then: work on the main queue is counted too, so
    // the wait returns as soon as something is posted there or all is idle.
    WorkTracker::waitForChange(std::min(deadline, std::chrono::steady_clock::now() + kPoll));
  }
}

bool advance(Duration by, std::chrono::milliseconds bound) {
  requireDriver("advance()");
  if (!settle(bound)) return false;
  const Duration target = saturatingAdd(Clock::uptime(), by);
  while (TimerService::fireNextDue(target)) {
    if (!settle(bound)) return false;
  }
  Clock::setManualUptime(target);
  return settle(bound);
}

bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  requireDriver("runUntil()");
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto& main = MainQueue::shared();
  for (;;) {
    main.runUntilIdle();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    WorkTracker::waitForChange(std::min(deadline, std::chrono::steady_clock::now() + kPoll));
  }
}

}  // namespace platform

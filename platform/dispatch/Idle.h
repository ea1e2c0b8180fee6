#pragma once
// Driving the simulated device from the main thread: settle() lets queued
// work run, and timers whose time has already come fire, until everything is
// idle (see WorkTracker); advance() moves the manual clock, firing due timers
// one at a time in order and settling after each. Both are bounded in real
// time and report false instead of hanging. Call them from the main thread
// outside any queued task: a task that settles counts as pending work itself.
// Either misuse is a fatal error with a message naming it.
#include <chrono>
#include <functional>

#include "platform/dispatch/Clock.h"

namespace platform {

inline constexpr std::chrono::milliseconds kDefaultSettleBound{10'000};

bool settle(std::chrono::milliseconds bound = kDefaultSettleBound);
bool advance(Duration by, std::chrono::milliseconds bound = kDefaultSettleBound);
// Pumps the main queue until `condition` holds or the real-time bound passes.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kDefaultSettleBound);

}  // namespace platform

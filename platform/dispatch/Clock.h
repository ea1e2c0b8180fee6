#pragma once
// The one clock of the system: wall time (ms since 1970) and uptime. It is the
// real clock unless a manual clock is installed (tests and the scenario
// runner do this once, before any timer is scheduled). A manual clock moves
// only when told to; every timer of the system runs against it (see
// TimerService), so time-dependent behaviour is tested without sleeping.
// All functions are safe from any thread.
#include <chrono>
#include <cstdint>

namespace platform {

using Duration = std::chrono::nanoseconds;

class Clock {
public:
  static std::int64_t nowMs();   // wall time, ms since 1970
  static double nowSeconds();    // wall time, seconds since 1970
  static Duration uptime();      // monotonic, since the clock started

  static void installManual(std::int64_t startWallMs);
  static bool isManual();
  // Manual clock only: moves uptime (and wall time with it) to `uptime`.
  // Time never runs backwards; an earlier value is ignored. Wall time
  // saturates at the largest 64-bit count of milliseconds.
  static void setManualUptime(Duration uptime);
};

// The wall times (ms since 1970, either sign) that the manual clock
// represents exactly: up to 2^53 ms, where seconds as a double still tell
// every millisecond apart (about 285,000 years). The clock saturates rather
// than wraps beyond it; the scenario runner refuses such times.
inline constexpr std::int64_t kLargestExactWallMs = std::int64_t{1} << 53;

// Milliseconds since 1970 taken as seconds since 1970 times 1000, truncated
// toward zero: the system's one rule for "now" in its JSON. Saturates at the
// ends of the 64-bit range.
std::int64_t currentTimeMs();

}  // namespace platform

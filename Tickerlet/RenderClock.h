#pragma once
// The extension's "now", and the countdown arithmetic built on it. Now is the
// system clock, unless a render for a given time is running on this thread
// (ScopedRenderTime), so that one render sees one instant throughout.
#include <cstdint>
#include <optional>

namespace tickerlet {

// Milliseconds since 1970: seconds since 1970 times 1000, truncated.
std::int64_t currentDateMs();

class ScopedRenderTime {
public:
  explicit ScopedRenderTime(std::int64_t nowMs);
  ~ScopedRenderTime();
  ScopedRenderTime(const ScopedRenderTime&) = delete;
  ScopedRenderTime& operator=(const ScopedRenderTime&) = delete;

private:
  std::optional<std::int64_t> previous_;
};

// Whole seconds from now until endMs, truncated toward zero; negative when
// the end is past. A difference beyond the 64-bit range saturates.
std::int64_t secondsUntil(std::int64_t endMs);

// The interval a countdown timer runs over: from now to now plus
// secondsUntil(endMs). An end already past gives an empty interval, so the
// timer is held at zero instead of running backwards.
struct CountdownInterval {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};
CountdownInterval countdownInterval(std::int64_t endMs);

}  // namespace tickerlet

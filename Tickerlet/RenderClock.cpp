#include "Tickerlet/RenderClock.h"

#include <limits>

#include "platform/dispatch/Clock.h"

namespace tickerlet {
namespace {

thread_local std::optional<std::int64_t> renderTimeMs;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) return b < 0 ? kMax : kMin;
  return result;
}

}  // namespace

std::int64_t currentDateMs() {
  if (renderTimeMs) return *renderTimeMs;
  return platform::currentTimeMs();
}

ScopedRenderTime::ScopedRenderTime(std::int64_t nowMs) : previous_(renderTimeMs) { renderTimeMs = nowMs; }

ScopedRenderTime::~ScopedRenderTime() { renderTimeMs = previous_; }

std::int64_t secondsUntil(std::int64_t endMs) {
  // Integer division truncates toward zero in both directions.
  return saturatingSubtract(endMs, currentDateMs()) / 1000;
}

CountdownInterval countdownInterval(std::int64_t endMs) {
  const std::int64_t now = currentDateMs();
  const std::int64_t seconds = secondsUntil(endMs);
  if (seconds <= 0) return CountdownInterval{now, now};
  // Neither step can overflow: seconds * 1000 is at most the (saturated)
  // difference, and adding it to now stays at or before the end, or below
  // the maximum when the difference saturated.
  return CountdownInterval{now, now + seconds * 1000};
}

}  // namespace tickerlet

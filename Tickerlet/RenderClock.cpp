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

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) return b > 0 ? kMax : kMin;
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
  // seconds * 1000 cannot overflow: seconds came from a difference divided by 1000.
  return CountdownInterval{now, saturatingAdd(now, seconds * 1000)};
}

}  // namespace tickerlet

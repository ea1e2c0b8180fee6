#pragma once
// Time arithmetic that saturates at the ends of the signed 64-bit range
// instead of overflowing: a time too far away to count stays at the
// furthest time there is, so it never wraps round into the past. Pure
// functions; safe from any thread.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return sum;
}

inline std::chrono::nanoseconds saturatingAdd(std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
  return std::chrono::nanoseconds(saturatingAdd(a.count(), b.count()));
}

inline std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return product;
}

// Seconds since 1970 times 1000, truncated toward zero; NaN gives 0.
inline std::int64_t millisecondsFromSeconds(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (std::isnan(ms)) return 0;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (ms >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (ms < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

}  // namespace platform

#pragma once
// A point in time as seconds since 1970 (double precision), like the phone's
// date type. now() reads the Clock. A plain value; safe from any thread.
#include <compare>
#include <cstdint>

#include "platform/dispatch/Clock.h"

namespace platform {

struct Date {
  double timeIntervalSince1970 = 0;

  static Date now() { return Date{Clock::nowSeconds()}; }
  static Date fromMilliseconds(std::int64_t ms) { return Date{static_cast<double>(ms) / 1000.0}; }

  auto operator<=>(const Date&) const = default;
};

}  // namespace platform

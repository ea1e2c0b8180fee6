#pragma once
// Pieces shared by the countdown components: the semibold system font, and
// the running countdown text (a timer the system counts down by itself).
#include <cstdint>

#include "platform/view/View.h"

namespace tickerlet {

platform::view::Font semiboldSystemFont(double size);

// A timer counting down, hours shown, over countdownInterval(endTimestamp).
platform::view::View countdownTimer(std::int64_t endTimestamp);

// Semibold at `fontSize`, in `color`, with monospaced digits.
platform::view::View styledCountdown(platform::view::View timer, double fontSize, const platform::view::Color& color);

}  // namespace tickerlet

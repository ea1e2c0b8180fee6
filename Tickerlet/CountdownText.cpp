/*
 * Shared countdown pieces: a timer the system runs over the render clock's interval to an end
 * time, and the semibold, coloured, monospaced-digit styling that the countdown views apply to it.
 */
#include "Tickerlet/CountdownText.h"

#include <utility>

#include "Tickerlet/RenderClock.h"

namespace tickerlet {

using namespace platform::view;

Font semiboldSystemFont(double size) { return Font::system(size, FontWeight::Semibold); }

View countdownTimer(std::int64_t endTimestamp) {
  // An end already in the past gives a start equal to the end, which holds the timer at zero.
  const CountdownInterval interval = countdownInterval(endTimestamp);
  return View::timer(TimerText{.startMs = interval.startMs,
                               .endMs = interval.endMs,
                               .countsDown = true,
                               .showsHours = true,
                               .pauseTimeMs = std::nullopt});
}

View styledCountdown(View timer, double fontSize, const Color& color) {
  return std::move(timer).font(semiboldSystemFont(fontSize)).foregroundColor(color).monospacedDigit();
}

}  // namespace tickerlet

/*
 * Builds the reward timer row: the title for running or expired time, then the running countdown
 * or a fixed 00:00, styled the same way and pulled 4 points toward the title.
 */
#include "Tickerlet/RewardsCountdownView.h"

#include "Tickerlet/CountdownText.h"

namespace tickerlet {

using namespace platform::view;

View RewardsCountdownView::body() const {
  // Without rewards translations the view is empty, but it is still named.
  if (!translation) return View::empty().named("RewardsCountdownView");
  const auto& titleText = timeIsOver ? translation->rewards_time_over : translation->rewards_remaining;
  // A missing title string shows as empty text.
  View title =
      View::verbatim(titleText.value_or("")).font(semiboldSystemFont(timerTitleFontSize)).foregroundColor(timerTitleColor);
  // "00:00" goes through the strings table so that a localisation may replace it.
  View timer = timeIsOver ? View::localized("00:00") : countdownTimer(endTimestamp);
  timer = styledCountdown(std::move(timer), countdownFontSize, countdownColor).padding(Edge::Leading, -4);
  return View::hstack(VerticalAlignment::Center, std::nullopt, {std::move(title), std::move(timer)})
      .padding(Edge::Top, topPadding)
      .frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity))
      .named("RewardsCountdownView");
}

}  // namespace tickerlet

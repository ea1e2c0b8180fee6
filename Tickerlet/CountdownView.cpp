/*
 * Builds the running chapter countdown. forState fills in fixed sizes and colours from an activity
 * state and the caller's top padding. body stacks the translated title, pushed right by a spacer,
 * above the styled timer, inside a leading-aligned frame at most 150 points wide.
 */
#include "Tickerlet/CountdownView.h"

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownText.h"

namespace tickerlet {

using namespace platform::view;

CountdownView CountdownView::forState(const ActivityState& data, double topPadding) {
  // The timer counts down to the series' next release timestamp. The title is white at 80%
  // opacity, and the timer uses the same green as the compact region.
  return CountdownView{.endTimestamp = data.series.nextReleaseTs,
                       .translation = data.translation,
                       .topPadding = topPadding,
                       .nextChapterFontSize = 13,
                       .countdownFontSize = 30,
                       .nextChapterColor = colorFromHex("#ffffff").withOpacity(0.8),
                       .countdownColor = colorFromHex("#22B870")};
}

View CountdownView::body() const {
  View title = View::verbatim(translation.next_chapter_in)
                   .font(semiboldSystemFont(nextChapterFontSize))
                   .foregroundColor(nextChapterColor);
  View titleRow = View::hstack(VerticalAlignment::Center, std::nullopt, {View::spacer(), std::move(title)});
  View timer = styledCountdown(countdownTimer(endTimestamp), countdownFontSize, countdownColor)
                   .multilineTextAlignment(TextAlignment::Trailing);
  return View::vstack(HorizontalAlignment::Center, std::nullopt, {std::move(titleRow), std::move(timer)})
      .padding(Edge::Top, topPadding)
      .frame(FlexibleFrame::aligned(Alignment::Leading).withMinWidth(0).withMaxWidth(150))
      .named("CountdownView");
}

}  // namespace tickerlet

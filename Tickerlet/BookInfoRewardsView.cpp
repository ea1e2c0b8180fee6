/*
 * Builds the rewards block: the cover on the left, and on the right a headline above a reward
 * countdown. forState fills in fixed sizes and colours, takes the end time from the series'
 * nextReleaseTs and takes the texts from rewardsTranslation. body then puts together the cover,
 * the headline and a RewardsCountdownView. The view gets the same translation, end time and
 * timeIsOver.
 */
#include "Tickerlet/BookInfoRewardsView.h"

#include "LiveActivityContract/CoverSize.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/RewardsCountdownView.h"
#include "Tickerlet/SharedImage.h"

namespace tickerlet {

using namespace platform::view;

BookInfoRewardsView BookInfoRewardsView::forState(const ActivityState& data, bool timeIsOver, bool isExpandedView) {
  // Both title sizes are stored. body uses 13 in the expanded region and 15 everywhere else.
  return BookInfoRewardsView{.coverName = data.series.cover,
                             .translation = data.rewardsTranslation,
                             .endTimestamp = data.series.nextReleaseTs,
                             .timeIsOver = timeIsOver,
                             .isExpandedView = isExpandedView,
                             .titleFontSize = 15,
                             .expandedTitleFontSize = 13,
                             .coverWidth = liveactivity::kCoverFrameWidth,
                             .coverHeight = liveactivity::kCoverFrameHeight,
                             .titleColor = colorFromHex("#ffffff").withOpacity(0.8),
                             .green = colorFromHex("#22B870")};
}

View BookInfoRewardsView::headline() const {
  const auto run = [](const std::optional<std::string>& text, const Color& color) {
    // A missing text becomes an empty run, so the blanks between runs from the format are still
    // there.
    return View::verbatim(text.value_or("")).foregroundColor(color);
  };
  // Empty keys are the fallback, so headline can be called when translation is unset; body itself
  // returns early in that case.
  const ActivityState::RewardsTranslationKeys keys = translation.value_or(ActivityState::RewardsTranslationKeys{});
  return View::localizedFormat("%@ %@ %@ %@", {run(keys.rewards_chapters, titleColor), run(keys.rewards_wait_time, green),
                                               run(keys.rewards_end, titleColor),
                                               run(keys.rewards_operation_name, green)});
}

View BookInfoRewardsView::body() const {
  if (!translation) return View::empty().named("BookInfoRewardsView");
  View cover = SharedImage{coverName, coverWidth, coverHeight, 12}.body();
  if (isExpandedView) cover = std::move(cover).padding(Edge::Top, -15);
  View title = headline().lineLimit(2).font(Font::system(isExpandedView ? expandedTitleFontSize : titleFontSize));
  if (!isExpandedView) title = std::move(title).padding(Edge::Top, 10);
  // The unlimited maximum width lets the headline fill the column and stay aligned to the leading
  // edge, even though the column centres its children.
  title = std::move(title).frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity));
  // The countdown colour repeats green's hex instead of reading the field, so changing green alone
  // leaves the timer's colour as it is.
  View timer = RewardsCountdownView{.translation = translation,
                                    .endTimestamp = endTimestamp,
                                    .timeIsOver = timeIsOver,
                                    .topPadding = 0,
                                    .timerTitleFontSize = 16,
                                    .countdownFontSize = 30,
                                    .timerTitleColor = colorFromHex("#ffffff"),
                                    .countdownColor = colorFromHex("#22B870")}
                   .body();
  View column = View::vstack(HorizontalAlignment::Center, std::nullopt, {std::move(title), std::move(timer)});
  return View::hstack(VerticalAlignment::Center, std::nullopt, {std::move(cover), std::move(column)})
      .named("BookInfoRewardsView");
}

}  // namespace tickerlet

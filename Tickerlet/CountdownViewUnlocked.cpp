/*
 * Builds the two right-aligned lines that replace the countdown once a chapter is unlocked.
 * forState copies the translations and uses the same sizes and colours as the running countdown.
 * body stacks the next-chapter line over the unlocked line.
 */
#include "Tickerlet/CountdownViewUnlocked.h"

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownText.h"

namespace tickerlet {

using namespace platform::view;

namespace {

// The spacer ahead of the text pushes the text to the trailing edge of the row.
View trailingLine(const std::string& text, double fontSize, const Color& color) {
  return View::hstack(VerticalAlignment::Center, std::nullopt,
                      {View::spacer(), View::verbatim(text).font(semiboldSystemFont(fontSize)).foregroundColor(color)});
}

}  // namespace

CountdownViewUnlocked CountdownViewUnlocked::forState(const ActivityState& data, double topPadding) {
  return CountdownViewUnlocked{.translation = data.translation,
                               .topPadding = topPadding,
                               .nextChapterFontSize = 13,
                               .unlockedFontSize = 30,
                               .nextChapterColor = colorFromHex("#ffffff").withOpacity(0.8),
                               .unlockedColor = colorFromHex("#22B870")};
}

View CountdownViewUnlocked::body() const {
  // Unlike the running countdown, this view has no 150-point frame, so the column takes whatever
  // width its container gives it.
  return View::vstack(HorizontalAlignment::Center, std::nullopt,
                      {trailingLine(translation.next_chapter, nextChapterFontSize, nextChapterColor),
                       trailingLine(translation.unlocked, unlockedFontSize, unlockedColor)})
      .padding(Edge::Top, topPadding)
      .named("CountdownViewUnlocked");
}

}  // namespace tickerlet

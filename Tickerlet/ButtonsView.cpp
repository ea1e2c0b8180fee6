/*
 * Draws the two pill-shaped link buttons. buttonsRow checks that the state has both buttons,
 * ButtonsView::body picks each label and style, and pillLink turns one button into a link. The
 * continue button has white text on a pink gradient running from top to bottom. The other has
 * translucent white text on translucent white.
 */
#include "Tickerlet/ButtonsView.h"

#include <utility>

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownText.h"
#include "platform/foundation/URL.h"

namespace tickerlet {

using namespace platform::view;

View pillLink(const ActivityState::ButtonEntry& button, const std::string& label, const Color& textColor,
              ShapeStyle background, double labelTopPadding) {
  auto url = platform::URL::parse(button.link);
  if (!url) return View::empty();
  View text = View::verbatim(label)
                  .font(semiboldSystemFont(13))
                  .foregroundColor(textColor)
                  .frame(FlexibleFrame::aligned(Alignment::Center).withMaxWidth(kInfinity).withMinHeight(32))
                  .background(std::move(background))
                  .clipShape(RoundedRectangle{50, RoundedCornerStyle::Continuous});
  // Padding is added only when it is not zero; both buttons here use the default of 0.
  if (labelTopPadding != 0) text = std::move(text).padding(Edge::Top, labelTopPadding);
  return View::link(std::move(*url), std::move(text));
}

View ButtonsView::body() const {
  const auto shownLabel = [this](const ActivityState::ButtonEntry& button) {
    // The finish label replaces the label only when the time is over and a finish_label exists.
    // Before that, label is shown even if a finish_label is set.
    return timeIsOver && button.finish_label ? *button.finish_label : button.label;
  };
  View continueLink = pillLink(continueButton, shownLabel(continueButton), colorFromHex("#FFFFFF"),
                               LinearGradient{{colorFromHex("#CF1366"), colorFromHex("#D54B86")}, UnitPoint::Top,
                                              UnitPoint::Bottom});
  View anotherStoryLink = pillLink(startAnotherStoryButton, shownLabel(startAnotherStoryButton),
                                   colorFromHex("#ffffff").withOpacity(0.7), colorFromHex("#ffffff").withOpacity(0.2));
  return View::hstack(VerticalAlignment::Center, std::nullopt, {std::move(continueLink), std::move(anotherStoryLink)})
      .padding(Edge::Top, 8)
      .named("ButtonsView");
}

}  // namespace tickerlet

namespace tickerlet {

platform::view::View buttonsRow(const ActivityState& data, bool timeIsOver) {
  if (!data.continueButton || !data.startAnotherStoryButton) return platform::view::View::empty();
  return ButtonsView{*data.continueButton, *data.startAnotherStoryButton, timeIsOver}.body();
}

}  // namespace tickerlet

/*
 * Builds the unlocked chapter's pill link, with a black label over a green top-to-bottom gradient,
 * and the row that shows it only when the state carries an unlocked button.
 */
#include "Tickerlet/UnlockedButtonView.h"

#include <utility>

#include "Tickerlet/ButtonsView.h"
#include "Tickerlet/ColorFromHex.h"

namespace tickerlet {

using namespace platform::view;

View UnlockedButtonView::body() const {
  return pillLink(buttonConfig, buttonConfig.label, colorFromHex("#000000"),
                  LinearGradient{{colorFromHex("#1B985E"), colorFromHex("#21D07E")}, UnitPoint::Top, UnitPoint::Bottom},
                  /*labelTopPadding=*/8)
      .named("UnlockedButtonView");
}

View unlockedButtonRow(const ActivityState& data) {
  // A state without an unlocked button shows nothing here.
  if (!data.unlockedButton) return View::empty();
  return UnlockedButtonView{*data.unlockedButton}.body();
}

}  // namespace tickerlet

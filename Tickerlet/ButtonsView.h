#pragma once
#include <string>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// The continue and start-another-story links side by side. A button whose
// link does not parse is left out; once the time is over a button shows its
// finish label when it has one.
struct ButtonsView {
  ActivityState::ButtonEntry continueButton;
  ActivityState::ButtonEntry startAnotherStoryButton;
  bool timeIsOver = false;

  platform::view::View body() const;
};

// ButtonsView for the state's two buttons; empty unless both are present.
platform::view::View buttonsRow(const ActivityState& data, bool timeIsOver);

// A link to `button.link` whose label is a pill-shaped text of the buttons'
// common size, or an empty view when the link does not parse.
platform::view::View pillLink(const ActivityState::ButtonEntry& button, const std::string& label,
                              const platform::view::Color& textColor, platform::view::ShapeStyle background,
                              double labelTopPadding = 0);

}  // namespace tickerlet

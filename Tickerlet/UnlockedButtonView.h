#pragma once
#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// The one green link of an unlocked chapter; empty when its link does not
// parse. Its finish label is never used.
struct UnlockedButtonView {
  ActivityState::ButtonEntry buttonConfig;

  platform::view::View body() const;
};

// UnlockedButtonView for the state's unlocked button; empty without one.
platform::view::View unlockedButtonRow(const ActivityState& data);

}  // namespace tickerlet

#pragma once
// The Dynamic Island's compact trailing region: the running countdown, or
// once stale the read link of the continue button.
#include <cstdint>
#include <optional>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// A bold countdown of fixed width.
struct CountdownCompactView {
  std::int64_t endTimestamp = 0;
  platform::view::Color countdownColor;
  double fontSize = 0;
  double frameWidth = 0;

  platform::view::View body() const;
};

// translation.read linking to the continue button's link (15 points); empty
// without a continue button or when its link does not parse.
struct CountdownCompactViewUnlocked {
  ActivityState::TranslationKeys translation;
  std::optional<ActivityState::ButtonEntry> continueButton;

  platform::view::View body() const;
};

// The same read link at 13 points, once the reward time is over.
struct RewardsCountdownCompactViewUnlocked {
  ActivityState::TranslationKeys translation;
  std::optional<ActivityState::ButtonEntry> continueButton;

  platform::view::View body() const;
};

}  // namespace tickerlet

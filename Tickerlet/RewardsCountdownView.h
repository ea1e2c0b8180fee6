#pragma once
#include <cstdint>
#include <optional>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// The reward timer with its title; "00:00" once the time is over. Empty
// without rewards texts.
struct RewardsCountdownView {
  std::optional<ActivityState::RewardsTranslationKeys> translation;
  std::int64_t endTimestamp = 0;
  bool timeIsOver = false;
  double topPadding = 0;
  double timerTitleFontSize = 0;
  double countdownFontSize = 0;
  platform::view::Color timerTitleColor;
  platform::view::Color countdownColor;

  platform::view::View body() const;
};

}  // namespace tickerlet

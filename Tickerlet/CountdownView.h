#pragma once
#include <cstdint>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// The running chapter countdown: its title right-aligned above the timer.
struct CountdownView {
  std::int64_t endTimestamp = 0;
  ActivityState::TranslationKeys translation;
  double topPadding = 0;
  double nextChapterFontSize = 0;
  double countdownFontSize = 0;
  platform::view::Color nextChapterColor;
  platform::view::Color countdownColor;

  // The chapter countdown of a presentation, as the lock screen and the island show it.
  static CountdownView forState(const ActivityState& data, double topPadding);

  platform::view::View body() const;
};

}  // namespace tickerlet

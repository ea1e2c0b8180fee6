#pragma once
#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// The two lines shown once the chapter is unlocked, both right-aligned.
struct CountdownViewUnlocked {
  ActivityState::TranslationKeys translation;
  double topPadding = 0;
  double nextChapterFontSize = 0;
  double unlockedFontSize = 0;
  platform::view::Color nextChapterColor;
  platform::view::Color unlockedColor;

  // The unlocked lines of a presentation, as the lock screen and the island show them.
  static CountdownViewUnlocked forState(const ActivityState& data, double topPadding);

  platform::view::View body() const;
};

}  // namespace tickerlet

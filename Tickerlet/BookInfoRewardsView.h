#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// Cover, rewards headline and reward timer; empty without rewards texts.
// In the Dynamic Island's expanded region (isExpandedView) the headline is
// smaller and without top padding, and the cover is lifted by 15 points.
struct BookInfoRewardsView {
  std::string coverName;
  std::optional<ActivityState::RewardsTranslationKeys> translation;
  std::int64_t endTimestamp = 0;
  bool timeIsOver = false;
  bool isExpandedView = false;
  double titleFontSize = 0;
  double expandedTitleFontSize = 0;
  double coverWidth = 0;
  double coverHeight = 0;
  platform::view::Color titleColor;
  platform::view::Color green;

  // The block as both the lock screen and the expanded region show it.
  static BookInfoRewardsView forState(const ActivityState& data, bool timeIsOver, bool isExpandedView);

  platform::view::View body() const;
  // One text of four runs separated by single blanks, so that they wrap as one paragraph.
  platform::view::View headline() const;
};

}  // namespace tickerlet

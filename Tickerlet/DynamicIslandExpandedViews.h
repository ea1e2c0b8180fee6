#pragma once
// The four presentations of the Dynamic Island's expanded region. They have
// no background of their own; the island's content margins frame them.
#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

struct DynamicIslandExpandedView {
  ActivityState data;
  platform::view::View body() const;
};

struct DynamicIslandExpandedUnlocked {
  ActivityState data;
  platform::view::View body() const;
};

struct RewardsDynamicIslandExpandedView {
  ActivityState data;
  platform::view::View body() const;
};

struct RewardsDynamicIslandExpandedTimeIsOverView {
  ActivityState data;
  platform::view::View body() const;
};

}  // namespace tickerlet

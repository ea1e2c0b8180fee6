#pragma once
// The four lock-screen presentations, one per activity kind and stale flag.
// All share one frame: content vertically centred in at least 100 points,
// full width with 11 points at each side, on the dark background.
#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// Chapter countdown, not stale.
struct LockScreenView {
  ActivityState data;
  platform::view::View body() const;
};

// Chapter countdown, stale: the chapter is unlocked.
struct LockScreenViewUnlocked {
  ActivityState data;
  platform::view::View body() const;
};

// Rewards, not stale.
struct LockScreenRewardsView {
  ActivityState data;
  platform::view::View body() const;
};

// Rewards, stale: the reward time is over.
struct LockScreenRewardsTimeIsOverView {
  ActivityState data;
  platform::view::View body() const;
};

}  // namespace tickerlet

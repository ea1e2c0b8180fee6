/*
 * Maps an activity state and the stale flag to one of four presentation kinds, then builds each
 * surface's view for that kind. The same kind goes to the lock-screen, expanded and
 * compact-trailing builders, so all regions agree. Each switch returns for every enumerator, so
 * the check after it is reached only for a value outside the enum.
 */
#include "Tickerlet/PresentationChoice.h"

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CompactViews.h"
#include "Tickerlet/DynamicIslandExpandedViews.h"
#include "Tickerlet/LockScreenViews.h"
#include "platform/dispatch/Fatal.h"

namespace tickerlet {

using platform::view::View;

PresentationKind choosePresentation(const ActivityState& data, bool isStale) {
  // Staleness is tested first: a stale rewards activity becomes the time-over form, and any other
  // stale activity becomes the unlocked chapter form.
  if (isStale) return data.isRewards() ? PresentationKind::RewardsTimeIsOver : PresentationKind::CountdownUnlocked;
  return data.isRewards() ? PresentationKind::Rewards : PresentationKind::Countdown;
}

View lockScreenPresentation(const ActivityState& data, PresentationKind kind) {
  switch (kind) {
    case PresentationKind::Countdown: return LockScreenView{data}.body();
    case PresentationKind::CountdownUnlocked: return LockScreenViewUnlocked{data}.body();
    case PresentationKind::Rewards: return LockScreenRewardsView{data}.body();
    case PresentationKind::RewardsTimeIsOver: return LockScreenRewardsTimeIsOverView{data}.body();
  }
  VERIFY_NOT_REACHED(kind);
}

View expandedPresentation(const ActivityState& data, PresentationKind kind) {
  switch (kind) {
    case PresentationKind::Countdown: return DynamicIslandExpandedView{data}.body();
    case PresentationKind::CountdownUnlocked: return DynamicIslandExpandedUnlocked{data}.body();
    case PresentationKind::Rewards: return RewardsDynamicIslandExpandedView{data}.body();
    case PresentationKind::RewardsTimeIsOver: return RewardsDynamicIslandExpandedTimeIsOverView{data}.body();
  }
  VERIFY_NOT_REACHED(kind);
}

// The leading and minimal regions are built elsewhere; only the trailing region varies by kind.
View compactTrailingPresentation(const ActivityState& data, PresentationKind kind) {
  switch (kind) {
    case PresentationKind::Countdown:
    case PresentationKind::Rewards:
      // Both kinds count down the same way while running.
      return CountdownCompactView{.endTimestamp = data.series.nextReleaseTs,
                                  .countdownColor = colorFromHex("#22B870"),
                                  .fontSize = 13,
                                  .frameWidth = 61}
          .body();
    // The stale forms show only the read link to the continue button, at 15 points for chapters
    // and 13 for rewards.
    case PresentationKind::CountdownUnlocked:
      return CountdownCompactViewUnlocked{data.translation, data.continueButton}.body();
    case PresentationKind::RewardsTimeIsOver:
      return RewardsCountdownCompactViewUnlocked{data.translation, data.continueButton}.body();
  }
  VERIFY_NOT_REACHED(kind);
}

}  // namespace tickerlet

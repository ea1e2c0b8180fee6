#pragma once
// Which presentation an activity gets: the stale flag first, then the type.
// A state whose type is absent is a chapter countdown.
#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

enum class PresentationKind { Countdown, CountdownUnlocked, Rewards, RewardsTimeIsOver };

PresentationKind choosePresentation(const ActivityState& data, bool isStale);

platform::view::View lockScreenPresentation(const ActivityState& data, PresentationKind kind);
platform::view::View expandedPresentation(const ActivityState& data, PresentationKind kind);
platform::view::View compactTrailingPresentation(const ActivityState& data, PresentationKind kind);

}  // namespace tickerlet

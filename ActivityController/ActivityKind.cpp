/*
 * Maps a decoded state's type to its kind, and that kind to the group that allows one running
 * activity at a time.
 */
#include "ActivityController/ActivityKind.h"

namespace tessaly {

ActivityKind activityKind(const ActivityStateSummary& state) {
  if (state.type == "continue_watching") return ActivityKind::continueWatching;
  if (state.type == "reward") return ActivityKind::reward;
  return ActivityKind::countdown;
}

ActivityGroup activityGroup(const std::optional<ActivityStateSummary>& state) {
  // A missing state, from a text that did not decode, lands in show, like every kind other than
  // reward.
  return state && activityKind(*state) == ActivityKind::reward ? ActivityGroup::reward : ActivityGroup::show;
}

ActivityGroup activityGroupOfContent(std::string_view contentStateText) {
  return activityGroup(decodeActivityState(contentStateText));
}

}  // namespace tessaly

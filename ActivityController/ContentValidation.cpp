/*
 * Decides whether an activity state may be shown and, for a countdown, sets its stale date to the
 * unlock time of the next chapter.
 */
#include "ActivityController/ContentValidation.h"

#include <cmath>
#include <cstdint>

#include "ActivityController/ActivityKind.h"
#include "platform/dispatch/SaturatingTime.h"

namespace tessaly {
namespace {

std::optional<ContentValidation> checkSeries(const std::string& seriesId, const std::string& title) {
  if (seriesId.empty()) return ContentValidation::invalid("Parameter seriesId can't be empty");
  if (title.empty()) return ContentValidation::invalid("Parameter title can't be empty");
  return std::nullopt;
}

}  // namespace

ContentValidation validateState(const ActivityStateSummary& state, platform::Date now, RequireSeries requireSeries) {
  // A missing series or field reads as empty text, so it fails checkSeries the same way an empty
  // string does.
  const std::string seriesId = state.series ? state.series->seriesId.value_or("") : "";
  const std::string title = state.series ? state.series->title.value_or("") : "";

  // Continue-watching needs a series id and a title, a reward passes with no checks, and a
  // countdown goes on to the rules below.
  switch (activityKind(state)) {
    case ActivityKind::continueWatching:
      if (auto refusal = checkSeries(seriesId, title)) return *refusal;
      return ContentValidation::valid(std::nullopt);
    case ActivityKind::reward:
      return ContentValidation::valid(std::nullopt);
    case ActivityKind::countdown:
      break;
  }

  // A countdown needs a series id and title only when the caller asks for them.
  if (requireSeries == RequireSeries::yes) {
    if (auto refusal = checkSeries(seriesId, title)) return *refusal;
  }
  // A force-unlocked countdown needs no unlock time and gets no stale date.
  if (state.forceUnlocked == true) return ContentValidation::valid(std::nullopt);

  const std::int64_t unlockMs = state.series ? state.series->nextReleaseTs.value_or(0) : 0;
  // A missing nextReleaseTs counts as 0 and is refused with the same message.
  if (unlockMs == 0) return ContentValidation::invalid("Parameter nextReleaseTs can't be empty (" + seriesId + ", 0)");

  const std::int64_t nowMs = platform::millisecondsFromSeconds(now.timeIntervalSince1970);
  // An unlock at exactly now still passes; with now at 1000 s, which is 1000000 ms, a
  // nextReleaseTs of 999999 is refused as expired, while 1000000 becomes the stale date.
  if (unlockMs >= nowMs) return ContentValidation::valid(platform::Date::fromMilliseconds(unlockMs));
  return ContentValidation::invalid("The unlock time for series " + seriesId + " has expired: " +
                                    std::to_string(unlockMs));
}

}  // namespace tessaly

#pragma once
// Whether an activity state may be shown, and the stale date it gets: a
// countdown goes stale at its unlock time; other kinds and force-unlocked
// countdowns get none. A refusal carries the text that goes back to
// JavaScript.
#include <optional>
#include <string>

#include "ActivityController/ActivityStateSummary.h"
#include "platform/foundation/Date.h"

namespace tessaly {

struct ContentValidation {
  bool isValid = false;
  std::optional<platform::Date> staleDate;  // valid only
  std::string message;                      // invalid only

  static ContentValidation valid(std::optional<platform::Date> staleDate) { return {true, staleDate, {}}; }
  static ContentValidation invalid(std::string message) { return {false, std::nullopt, std::move(message)}; }
};

// New activities must name their series; updates need not.
enum class RequireSeries { no, yes };

ContentValidation validateState(const ActivityStateSummary& state, platform::Date now, RequireSeries requireSeries);

}  // namespace tessaly

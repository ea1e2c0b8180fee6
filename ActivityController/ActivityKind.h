#pragma once
// The framework's classification of an activity state by its "type". Only
// the exact texts "continue_watching" and "reward" are recognised; anything
// else, or no type, is a chapter countdown.
#include <optional>
#include <string_view>

#include "ActivityController/ActivityStateSummary.h"

namespace tessaly {

enum class ActivityKind { countdown, continueWatching, reward };

// At most one live activity of each group runs at a time.
enum class ActivityGroup { show, reward };

ActivityKind activityKind(const ActivityStateSummary& state);

// reward only for a decoded state of kind reward; show otherwise, also for
// a text that did not decode.
ActivityGroup activityGroup(const std::optional<ActivityStateSummary>& state);
ActivityGroup activityGroupOfContent(std::string_view contentStateText);

}  // namespace tessaly

#pragma once
// The runner as the live-activity system and the user: what a scenario line
// does to the system's activities (pushes, ends, dismissals, time). Throws
// ScenarioError for a request it cannot carry out.
#include "platform/foundation/Json.h"

namespace sim {

void activityAction(const platform::Json& options);

}  // namespace sim

#pragma once
// The runner as the system showing an activity: runs the extension program on
// the activity's current content and gives its presentation. Throws
// ScenarioError for a request it cannot carry out.
#include "platform/foundation/Json.h"

namespace sim {

platform::Json renderActivity(const platform::Json& options);

}  // namespace sim

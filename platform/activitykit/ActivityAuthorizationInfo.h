#pragma once
// Whether the user allows live activities (the system's setting; tests and
// the runner switch it through ActivityCenter::setActivitiesEnabled). Reads
// the current value each time. Safe from any thread.
#include "platform/activitykit/ActivityCenter.h"

namespace platform {

class ActivityAuthorizationInfo {
public:
  bool areActivitiesEnabled() const { return ActivityCenter::shared().areActivitiesEnabled(); }
};

}  // namespace platform

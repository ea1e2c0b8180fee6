#pragma once
// Rejects a call when live activities cannot be used: a system older than
// iOS 16.2, or live activities switched off by the user.
#include "platform/modulehost/ModuleException.h"

namespace tessaly {

class ActivityUnavailableException : public platform::ModuleException {
public:
  ActivityUnavailableException()
      : platform::ModuleException("ERR_ACTIVITY_UNAVAILABLE", "Live activities are not available on this system.") {}
};

}  // namespace tessaly

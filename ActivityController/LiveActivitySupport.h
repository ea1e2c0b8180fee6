#pragma once
// The system versions that live activities need: 16.2 for everything, 17.2
// for push-to-start tokens.
#include "platform/uikit/Device.h"

namespace tessaly {

inline bool liveActivitiesSupported() { return platform::Device::current().isSystemVersionAtLeast(16, 2); }
inline bool pushToStartSupported() { return platform::Device::current().isSystemVersionAtLeast(17, 2); }

}  // namespace tessaly

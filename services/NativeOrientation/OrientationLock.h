#pragma once
// The process-wide orientation lock: the interface-orientation mask that the
// app answers the system's supported-orientations question with. Not
// persisted, so every launch starts with all but upside down (26). Read and
// changed on the main thread only, so it needs no lock. Main thread only.
#include <string>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/UIKitTypes.h"

namespace tessaly {

struct OrientationLock {
  OrientationLock() = delete;

  MAIN_THREAD_ONLY static platform::InterfaceOrientationMask mask();
  MAIN_THREAD_ONLY static void setMask(platform::InterfaceOrientationMask mask);
};

// The masks "lockAsync" chooses for an orientation text: the one stored in
// the lock and the one requested from the system.
struct OrientationMasks {
  platform::InterfaceOrientationMask stored;
  platform::InterfaceOrientationMask requested;
};
// Any thread: a plain value.
OrientationMasks masksForOrientation(const std::string& orientation);

}  // namespace tessaly

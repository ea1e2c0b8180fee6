#pragma once
// Asks the system to rotate the interface after the orientation lock
// changed. Below iOS 16: the device orientation value by key-value setting,
// then the rotation attempt. From 16: the active window scene's controllers
// are told to update, then the scene's geometry request, whose refusal is
// only logged. Main thread only.
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/UIKitTypes.h"

namespace tessaly {

// The device-orientation value for a mask below iOS 16: 3 (landscape left)
// with bit 8, else 4 (landscape right) with bit 16, else 1 (portrait).
// Any thread: a plain value.
int deviceOrientationFor(platform::InterfaceOrientationMask mask);

MAIN_THREAD_ONLY void applyOrientation(platform::InterfaceOrientationMask mask);

}  // namespace tessaly

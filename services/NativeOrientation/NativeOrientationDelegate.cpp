/*
 * Answers the system's supported-orientations question with the mask currently in OrientationLock,
 * ignoring the application and window passed in.
 */
#include "services/NativeOrientation/NativeOrientationDelegate.h"

#include "services/NativeOrientation/OrientationLock.h"
#include "platform/dispatch/ThreadChecker.h"

namespace tessaly {

platform::InterfaceOrientationMask NativeOrientationDelegate::supportedInterfaceOrientations(
    platform::Application&, const std::shared_ptr<platform::Window>&) {
  CHECK_ON_MAIN_THREAD();
  return OrientationLock::mask();
}

}  // namespace tessaly

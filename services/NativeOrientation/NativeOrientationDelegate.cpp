#include "services/NativeOrientation/NativeOrientationDelegate.h"

#include "services/NativeOrientation/OrientationLock.h"

namespace tessaly {

platform::InterfaceOrientationMask NativeOrientationDelegate::supportedInterfaceOrientations(
    platform::Application&, const std::shared_ptr<platform::Window>&) {
  return OrientationLock::mask();
}

}  // namespace tessaly

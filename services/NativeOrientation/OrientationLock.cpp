#include "services/NativeOrientation/OrientationLock.h"

#include "platform/dispatch/ThreadChecker.h"

namespace tessaly {
namespace {

platform::InterfaceOrientationMask& lockedMask() {
  static platform::InterfaceOrientationMask mask = platform::kOrientationAllButUpsideDown;
  return mask;
}

}  // namespace

platform::InterfaceOrientationMask OrientationLock::mask() {
  CHECK_ON_MAIN_THREAD();
  return lockedMask();
}

void OrientationLock::setMask(platform::InterfaceOrientationMask mask) {
  CHECK_ON_MAIN_THREAD();
  lockedMask() = mask;
}

OrientationMasks masksForOrientation(const std::string& orientation) {
  using namespace platform;
  // Exact, case-sensitive texts; anything else unlocks.
  if (orientation == "portrait") return {kOrientationPortrait, kOrientationPortrait};
  // Landscape allows both sides but asks the system for one, so that a
  // portrait screen actually turns.
  if (orientation == "landscape") return {kOrientationLandscape, kOrientationLandscapeRight};
  if (orientation == "landscapeLeft") return {kOrientationLandscapeLeft, kOrientationLandscapeLeft};
  if (orientation == "landscapeRight") return {kOrientationLandscapeRight, kOrientationLandscapeRight};
  return {kOrientationAllButUpsideDown, kOrientationAllButUpsideDown};
}

}  // namespace tessaly

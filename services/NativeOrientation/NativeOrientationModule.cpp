/*
 * Defines the module's two async functions. Both run on the main queue, because OrientationLock
 * and applyOrientation require the main thread.
 */
#include "services/NativeOrientation/NativeOrientationModule.h"

#include "services/NativeOrientation/ApplyOrientation.h"
#include "services/NativeOrientation/OrientationLock.h"

namespace tessaly {

platform::ModuleDefinition NativeOrientationModule::definition() {
  platform::ModuleDefinition d("NativeOrientation");
  d.asyncFunction("lockAsync", {platform::required(platform::ValueType::String)},
                  [](const platform::Arguments& args, platform::Promise promise) {
                    // The stored mask may allow more than the requested one; e.g. "landscape"
                    // stores both sides but requests only the right side.
                    const auto masks = masksForOrientation(args.at(0).get<std::string>());
                    OrientationLock::setMask(masks.stored);
                    applyOrientation(masks.requested);
                    promise.resolve();
                  })
      .runOn(platform::mainQueueForFunctions());
  d.asyncFunction("unlockAsync", {},
                  [](const platform::Arguments&, platform::Promise promise) {
                    // Unlocking both stores and requests all but upside down, which is also the
                    // lock's starting value.
                    OrientationLock::setMask(platform::kOrientationAllButUpsideDown);
                    applyOrientation(platform::kOrientationAllButUpsideDown);
                    promise.resolve();
                  })
      .runOn(platform::mainQueueForFunctions());
  return d;
}

}  // namespace tessaly

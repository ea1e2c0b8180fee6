/*
 * Adds the boot splash to each root view the factory hands over, after the base delegate has
 * customised it.
 */
#include "TessalyRN/TessalyRNReactNativeDelegate.h"

#include "TessalyRN/BootSplash.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/reactnative/RootView.h"

namespace tessaly {

void TessalyRNReactNativeDelegate::customizeRootView(const std::shared_ptr<platform::RootView>& rootView) {
  CHECK_ON_MAIN_THREAD();
  ReactNativeDelegate::customizeRootView(rootView);
  BootSplash::showBootSplash(rootView);
}

}  // namespace tessaly

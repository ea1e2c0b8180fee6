#pragma once
// The whole-app React Native factory delegate: the framework's bundle
// location, plus its own root-view customisation: the base's first, then
// the boot splash over the new root view (BootSplash.h). Private to the
// framework. Main thread only.
#include <memory>

#include "TessalyRN/ReactNativeDelegate.h"
#include "platform/dispatch/ThreadRestriction.h"

namespace tessaly {

class TessalyRNReactNativeDelegate final : public ReactNativeDelegate {
public:
  MAIN_THREAD_ONLY void customizeRootView(const std::shared_ptr<platform::RootView>& rootView) override;
};

}  // namespace tessaly

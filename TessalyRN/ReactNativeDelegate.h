#pragma once
// The framework's React Native factory delegate: the JavaScript bundle is
// "main.jsbundle" in the framework's own bundle, whatever the delegate's
// class. A framework built without it is a programming error (fatal, with
// the bundle's other ".jsbundle" files listed). Main thread only.
#include <optional>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/ExpoReactNativeFactoryDelegate.h"

namespace tessaly {

class ReactNativeDelegate : public platform::ExpoReactNativeFactoryDelegate {
public:
  MAIN_THREAD_ONLY std::optional<platform::URL> bundleURL() override;
  // The bridge's own URL when it has one, else this delegate's bundleURL()
  // (virtually, so a subclass's bundle location is used).
  MAIN_THREAD_ONLY std::optional<platform::URL> sourceURLForBridge(const platform::Bridge& bridge) override;
};

}  // namespace tessaly

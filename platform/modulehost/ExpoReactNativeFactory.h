#pragma once
// The module host's React Native factory: React Native's factory that
// starts a module host with every React host. On each host start it makes a
// ModuleHost, registers the module classes of the provider found under
// "ExpoModulesProvider" (none without a provider) and makes it the current
// host. When the React host is dropped (the root-view factory's "_reactHost"
// cleared), the module host is destroyed (destroy hooks run, in reverse
// registration order) and stops being current. Main thread only.
#include <memory>

#include "platform/modulehost/ExpoReactNativeFactoryDelegate.h"
#include "platform/reactnative/ReactNativeFactory.h"

namespace platform {

class ExpoReactNativeFactory : public ReactNativeFactory {
public:
  explicit ExpoReactNativeFactory(const std::shared_ptr<ReactNativeFactoryDelegate>& delegate)
      : ReactNativeFactory(delegate) {}

protected:
  void hostDidStart(ReactHost& host) override;
};

}  // namespace platform

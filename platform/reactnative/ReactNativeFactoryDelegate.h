#pragma once
// React Native's factory delegate: the hooks React Native asks while it
// starts (the bundle URL, the bundle URL for a bridge) and the root-view
// customisation it calls once for every root view it makes, plus the app
// dependency provider it reads. Subclasses override the hooks; the defaults
// give no bundle URL, take the bridge's URL before asking bundleURL(), and
// leave a root view as it is. Main thread only.
#include <memory>
#include <optional>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/URL.h"
#include "platform/reactnative/AppDependencyProvider.h"
#include "platform/reactnative/Bridge.h"
#include "platform/runtime/RuntimeObject.h"

namespace platform {

class RootView;

class ReactNativeFactoryDelegate : public RuntimeObject {
public:
  MAIN_THREAD_ONLY virtual std::optional<URL> bundleURL() { CHECK_ON_MAIN_THREAD(); return std::nullopt; }
  MAIN_THREAD_ONLY virtual std::optional<URL> sourceURLForBridge(const Bridge& bridge) {
    CHECK_ON_MAIN_THREAD();
    return bridge.bundleURL ? bridge.bundleURL : bundleURL();
  }
  MAIN_THREAD_ONLY virtual void customizeRootView(const std::shared_ptr<RootView>& rootView) { CHECK_ON_MAIN_THREAD(); }

  MAIN_THREAD_ONLY const std::shared_ptr<AppDependencyProvider>& dependencyProvider() const {
    CHECK_ON_MAIN_THREAD();
    return dependencyProvider_;
  }
  MAIN_THREAD_ONLY void setDependencyProvider(std::shared_ptr<AppDependencyProvider> provider) {
    CHECK_ON_MAIN_THREAD();
    dependencyProvider_ = std::move(provider);
  }

private:
  std::shared_ptr<AppDependencyProvider> dependencyProvider_;
};

}  // namespace platform

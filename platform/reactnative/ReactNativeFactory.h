#pragma once
// React Native's factory, made from a factory delegate (held weakly, as
// React Native does: its owner keeps it). It owns a root-view factory, made
// on first use. startReactNative(module, window, options) starts a React
// host when none runs (asking the delegate for the bundle URL), records the
// start, and with a window makes the module's root view (options passed as
// given), puts it into the window as its root view controller's view and
// makes the window key and visible. Subclasses attach services to each new
// host in hostDidStart(). Shared-owned. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/reactnative/ReactNativeFactoryDelegate.h"
#include "platform/reactnative/RootViewFactory.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

struct ReactNativeStart {
  std::string moduleName;
  bool hadWindow = false;
  std::optional<LaunchOptions> launchOptions;
  std::optional<URL> bundleURL;
};

class ReactNativeFactory : public RuntimeObject, public std::enable_shared_from_this<ReactNativeFactory> {
public:
  explicit ReactNativeFactory(const std::shared_ptr<ReactNativeFactoryDelegate>& delegate) : delegate_(delegate) {}

  MAIN_THREAD_ONLY std::shared_ptr<ReactNativeFactoryDelegate> delegate() const { CHECK_ON_MAIN_THREAD(); return delegate_.lock(); }
  MAIN_THREAD_ONLY const std::shared_ptr<RootViewFactory>& rootViewFactory();

  MAIN_THREAD_ONLY void startReactNative(const std::string& moduleName, const std::shared_ptr<Window>& window,
                        const std::optional<LaunchOptions>& launchOptions);

  // Any thread, like every recorder.
  static CallRecorder<ReactNativeStart>& starts();

protected:
  virtual void hostDidStart(ReactHost& host) {}

private:
  std::shared_ptr<ReactHost> makeHost();

  const std::weak_ptr<ReactNativeFactoryDelegate> delegate_;
  std::shared_ptr<RootViewFactory> rootViewFactory_;
};

}  // namespace platform

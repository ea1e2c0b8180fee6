/*
 * Builds the root-view factory lazily and gives it a host maker that reaches back into this
 * factory weakly; startReactNative goes through that factory to start a host, record the start and
 * fill the window.
 */
#include "platform/reactnative/ReactNativeFactory.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace platform {

CallRecorder<ReactNativeStart>& ReactNativeFactory::starts() {
  static auto* recorder = new CallRecorder<ReactNativeStart>;
  return *recorder;
}

const std::shared_ptr<RootViewFactory>& ReactNativeFactory::rootViewFactory() {
  CHECK_ON_MAIN_THREAD();
  if (!rootViewFactory_) {
    // Weak: the root-view factory may outlive this factory in a caller's hands.
    std::weak_ptr<ReactNativeFactory> weakSelf = weak_from_this();
    // Once this factory is gone the maker returns null, and the root-view factory then stays
    // without a host.
    rootViewFactory_ = std::make_shared<RootViewFactory>(delegate_, [weakSelf]() -> std::shared_ptr<ReactHost> {
      auto self = weakSelf.lock();
      return self ? self->makeHost() : nullptr;
    });
  }
  return rootViewFactory_;
}

std::shared_ptr<ReactHost> ReactNativeFactory::makeHost() {
  std::optional<URL> url;
  // With no delegate left, the host gets no bundle URL.
  if (auto d = delegate()) url = d->bundleURL();
  auto host = std::make_shared<ReactHost>(std::move(url));
  // The subclass hook runs before the host is returned to the root-view factory, so attached
  // services are in place before any root view uses it.
  hostDidStart(*host);
  return host;
}

void ReactNativeFactory::startReactNative(const std::string& moduleName, const std::shared_ptr<Window>& window,
                                          const std::optional<LaunchOptions>& launchOptions) {
  CHECK_ON_MAIN_THREAD();
  auto factory = rootViewFactory();
  // The host is ensured before recording so that the record carries its bundle URL.
  auto host = factory->ensureHost();
  starts().record(ReactNativeStart{moduleName, window != nullptr, launchOptions,
                                   host ? host->bundleURL() : std::nullopt});
  if (!window) return;
  // A RootViewError from an armed failure leaves this method after the start was recorded and
  // before the window is touched.
  auto view = factory->viewWithModuleName(moduleName, std::nullopt, launchOptions);
  auto controller = std::make_shared<ViewController>();
  controller->setView(view);
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
}

}  // namespace platform

#pragma once
// React Native's root-view factory. It owns the running React host under
// the key "_reactHost" (key-value setting: a std::shared_ptr<ReactHost>, or
// an empty std::any to drop the host, which invalidates it once no one else
// holds it). A view request starts a host first when there is none, makes a
// root view for the module, lets the factory delegate customise it, and is
// recorded. A view request can be made to fail once (failNextView), as
// React Native fails when it cannot make a surface: it throws
// RootViewError and records nothing. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/Json.h"
#include "platform/reactnative/ReactHost.h"
#include "platform/reactnative/ReactNativeFactoryDelegate.h"
#include "platform/reactnative/RootView.h"

namespace platform {

struct RootViewRequest {
  std::string moduleName;
  std::optional<Json> initialProperties;
  std::optional<Json> launchOptions;
};

struct RootViewError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class RootViewFactory : public RuntimeObject {
public:
  using HostMaker = std::function<std::shared_ptr<ReactHost>()>;
  RootViewFactory(std::weak_ptr<ReactNativeFactoryDelegate> delegate, HostMaker makeHost)
      : delegate_(std::move(delegate)), makeHost_(std::move(makeHost)) {}

  MAIN_THREAD_ONLY void setValueForKey(const std::string& key, std::any value) override;
  MAIN_THREAD_ONLY std::any valueForKey(const std::string& key) const override;

  MAIN_THREAD_ONLY std::shared_ptr<ReactHost> reactHost() const { CHECK_ON_MAIN_THREAD(); return host_; }
  // The running host, started when there is none.
  MAIN_THREAD_ONLY std::shared_ptr<ReactHost> ensureHost();

  MAIN_THREAD_ONLY std::shared_ptr<RootView> viewWithModuleName(const std::string& moduleName,
                                               const std::optional<Json>& initialProperties,
                                               const std::optional<Json>& launchOptions);

  // Any thread, like every recorder.
  static CallRecorder<RootViewRequest>& requests();
  // The next view request of any factory throws RootViewError(description).
  MAIN_THREAD_ONLY static void failNextView(std::string description);

private:
  const std::weak_ptr<ReactNativeFactoryDelegate> delegate_;
  const HostMaker makeHost_;
  std::shared_ptr<ReactHost> host_;
};

}  // namespace platform

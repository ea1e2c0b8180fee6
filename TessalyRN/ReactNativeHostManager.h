#pragma once
// The process-wide owner of the brownfield React Native factory. It keeps at
// most one delegate and one factory; every view load after the first tears
// the previous factory down (dropping its React host) and builds a new one.
// `shared` is made once per process, safely under concurrent first use; all
// other operations run on the main thread. initialize() and loadView reach
// initializeInstance() and cleanupPreviousInstance() virtually, so a
// subclass's overrides take part. Runtime name:
// "TessalyRN.ReactNativeHostManager", with the class method "shared"
// (answering std::shared_ptr<ReactNativeHostManager>) and instances by "init".
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/reactnative/ReactNativeFactory.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/View.h"

namespace tessaly {

class ReactNativeDelegate;

class ReactNativeHostManager : public platform::RuntimeObject {
public:
  static ReactNativeHostManager& shared();

  ReactNativeHostManager() = default;
  ~ReactNativeHostManager() override = default;

  // Prepares the first instance, once per process.
  virtual void initialize();
  // The root view for `moduleName`; React Native itself always starts with
  // "main". Initial properties and launch options pass on unchanged.
  virtual std::shared_ptr<platform::View> loadView(const std::string& moduleName,
                                                   const std::optional<platform::Json>& initialProps,
                                                   const std::optional<platform::Json>& launchOptions);
  virtual void initializeInstance();
  virtual void cleanupPreviousInstance();

  const std::shared_ptr<platform::ReactNativeFactoryDelegate>& reactNativeDelegate() const {
    return reactNativeDelegate_;
  }
  const std::shared_ptr<platform::ReactNativeFactory>& reactNativeFactory() const { return reactNativeFactory_; }
  bool firstLoad() const { return firstLoad_; }
  bool firstLoadInitialized() const { return firstLoadInitialized_; }

private:
  virtual void setupDevMenu();

  std::shared_ptr<platform::ReactNativeFactoryDelegate> reactNativeDelegate_;
  std::shared_ptr<platform::ReactNativeFactory> reactNativeFactory_;
  bool firstLoad_ = true;
  bool firstLoadInitialized_ = false;
};

}  // namespace tessaly

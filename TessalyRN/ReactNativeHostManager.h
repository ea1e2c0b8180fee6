#pragma once
// The process-wide owner of the brownfield React Native factory. It keeps at
// most one delegate and one factory; every view load after the first tears
// the previous factory down (dropping its React host) and builds a new one.
// `shared` is made once per process, safely under concurrent first use; all
// other operations run on the main thread. initialize() and loadView reach
// initializeInstance() and cleanupPreviousInstance() virtually, so a
// subclass's overrides take part.
//
// Runtime name "TessalyRN.ReactNativeHostManager" (kHostManagerClassName):
// the class method "shared" answers std::shared_ptr<ReactNativeHostManager>;
// instances are made by the class (RuntimeClass::makeInstance) and take the
// messages (ClassRegistry::send) "init" (answers the receiver),
// "initialize", "initializeInstance", "cleanupPreviousInstance" (no
// arguments, empty answer) and
// "loadViewWithModuleName:initialProps:launchOptions:error:" with the
// arguments std::string, std::optional<platform::Json>,
// std::optional<platform::Json> and std::optional<platform::Error>* (may be
// null), answering the std::shared_ptr<platform::View>, or an empty answer
// with the error stored through the last argument when loadView threw a
// LoadViewError. Arguments of other types are a fatal error.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/reactnative/ReactNativeFactory.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/View.h"

namespace tessaly {

inline constexpr const char* kHostManagerClassName = "TessalyRN.ReactNativeHostManager";

class ReactNativeDelegate;

class ReactNativeHostManager : public platform::RuntimeObject {
public:
  static ReactNativeHostManager& shared();

  ReactNativeHostManager() = default;
  ~ReactNativeHostManager() override = default;

  // Prepares the first instance, once per process. Main thread only.
  MAIN_THREAD_ONLY virtual void initialize();
  // The root view for `moduleName`; React Native itself always starts with
  // "main". Initial properties and launch options pass on unchanged. May
  // fail with a LoadViewError (LoadViewError.h); this class's own load never
  // does, a subclass's may. Main thread only.
  MAIN_THREAD_ONLY virtual std::shared_ptr<platform::View> loadView(const std::string& moduleName,
                                                   const std::optional<platform::Json>& initialProps,
                                                   const std::optional<platform::Json>& launchOptions);
  // Main thread only.
  MAIN_THREAD_ONLY virtual void initializeInstance();
  // Main thread only.
  MAIN_THREAD_ONLY virtual void cleanupPreviousInstance();

  const std::shared_ptr<platform::ReactNativeFactoryDelegate>& reactNativeDelegate() const {
    return reactNativeDelegate_;
  }
  const std::shared_ptr<platform::ReactNativeFactory>& reactNativeFactory() const { return reactNativeFactory_; }
  bool firstLoad() const { return firstLoad_; }
  bool firstLoadInitialized() const { return firstLoadInitialized_; }

  std::string runtimeClassName() const override { return kHostManagerClassName; }

private:
  virtual void setupDevMenu();

  std::shared_ptr<platform::ReactNativeFactoryDelegate> reactNativeDelegate_;
  std::shared_ptr<platform::ReactNativeFactory> reactNativeFactory_;
  bool firstLoad_ = true;
  bool firstLoadInitialized_ = false;
};

}  // namespace tessaly

/*
 * Registers the manager with the runtime class registry during static initialisation and keeps a
 * separate process-wide shared instance. Loads use firstLoad_ and firstLoadInitialized_ to decide
 * whether the factory built by initialize() is reused or rebuilt.
 */
#include "TessalyRN/ReactNativeHostManager.h"

#include "TessalyRN/LoadViewError.h"

#include "TessalyRN/HostManagerMessages.h"
#include "TessalyRN/ReactNativeDelegate.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/ExpoReactNativeFactory.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/reactnative/AppDependencyProvider.h"
#include "platform/runtime/ClassRegistry.h"

namespace tessaly {
namespace {

std::shared_ptr<ReactNativeHostManager>& sharedInstance() {
  // Never destroyed: the manager lives for the process.
  static auto* instance = new std::shared_ptr<ReactNativeHostManager>(std::make_shared<ReactNativeHostManager>());
  return *instance;
}

// Runs at static initialisation. The registered maker builds fresh managers, distinct from the
// shared one.
const bool hostManagerRegistered = [] {
  auto cls = platform::ClassRegistry::registerClass(kHostManagerClassName,
                                                    [] { return std::make_shared<ReactNativeHostManager>(); });
  // Answers the shared_ptr itself, wrapped in std::any.
  cls->addClassMethod("shared", [](const auto&, const auto&, const auto&) -> std::any { return sharedInstance(); });
  addHostManagerMessages(*cls);
  return true;
}();

}  // namespace

ReactNativeHostManager& ReactNativeHostManager::shared() { return *sharedInstance(); }

void ReactNativeHostManager::initialize() {
  CHECK_ON_MAIN_THREAD();
  if (firstLoadInitialized_) return;
  // Set before initializeInstance, so a repeated call returns even if setup is re-entered.
  firstLoadInitialized_ = true;
  initializeInstance();
  // The framework's own provider, made and dropped at once: making it is what
  // loads its classes. Not the module host's lookup, which in brownfield mode
  // finds the host's provider first.
  if (auto provider = platform::ClassRegistry::lookup(platform::kModulesProviderClassName)) provider->makeInstance();
}

void ReactNativeHostManager::initializeInstance() {
  CHECK_ON_MAIN_THREAD();
  // The plain delegate: brownfield screens get no boot splash.
  auto delegate = std::make_shared<ReactNativeDelegate>();
  reactNativeFactory_ = std::make_shared<platform::ExpoReactNativeFactory>(delegate);
  delegate->setDependencyProvider(std::make_shared<platform::AppDependencyProvider>());
  reactNativeDelegate_ = std::move(delegate);
}

void ReactNativeHostManager::cleanupPreviousInstance() {
  CHECK_ON_MAIN_THREAD();
  // Without a factory, or without its root view factory, nothing is dropped and the delegate and
  // factory stay.
  if (!reactNativeFactory_) return;
  auto rootViewFactory = reactNativeFactory_->rootViewFactory();
  if (!rootViewFactory) return;
  // An empty value clears the root view factory's React host.
  rootViewFactory->setValueForKey("_reactHost", std::any{});
  reactNativeDelegate_ = nullptr;
  reactNativeFactory_ = nullptr;
}

std::shared_ptr<platform::View> ReactNativeHostManager::loadView(const std::string& moduleName,
                                                                 const std::optional<platform::Json>& initialProps,
                                                                 const std::optional<platform::Json>& launchOptions) {
  CHECK_ON_MAIN_THREAD();
  // Traces: initialize() then a first load reuses the factory; a first load without initialize(),
  // or any later load, cleans up (a no-op when there is no factory) and builds anew.
  if (!(firstLoad_ && firstLoadInitialized_)) {
    cleanupPreviousInstance();
    initializeInstance();
  }
  if (!reactNativeFactory_) platform::fatalError("Trying to load view without initializing reactNativeFactory");
  // Cleared before startReactNative, so every later load rebuilds.
  firstLoad_ = false;
  setupDevMenu();
  try {
    return reactNativeFactory_->rootViewFactory()->viewWithModuleName(moduleName, initialProps, launchOptions);
  } catch (const platform::RootViewError& error) {
    // Root-view failures become errors in domain "RCTErrorDomain" with code 0 and the failure's
    // message.
    throw LoadViewError(platform::Error{"RCTErrorDomain", 0, error.what()});
  }
}

void ReactNativeHostManager::setupDevMenu() {
  if (!reactNativeFactory_) platform::fatalError("Trying to setup dev menu without initialized reactNativeFactory");
  // Runs on every load, each time with "main", no launch options pointer and no properties.
  reactNativeFactory_->startReactNative("main", nullptr, std::nullopt);
}

}  // namespace tessaly

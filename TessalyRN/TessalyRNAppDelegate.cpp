/*
 * Implements the whole-app delegate and registers its factory with the runtime during static
 * initialisation. didFinishLaunching fixes the start-up order, and each vendor step is a name
 * lookup that only logs when absent. The URL and user-activity callbacks pass each event to the
 * vendor deep-link class, then to the base chain and React Native's linking. The window pointer it
 * keeps can be replaced by the scene delegate and backs the "window" key.
 */
#include "TessalyRN/TessalyRNAppDelegate.h"

#include <string>
#include <vector>

#include "TessalyRN/LaunchHealth.h"
#include "TessalyRN/Log.h"
#include "TessalyRN/RuntimeLookup.h"
#include "TessalyRN/TessalyRNReactNativeDelegate.h"
#include "TessalyRN/TessalyRNSceneDelegate.h"
#include "TessalyRN/VendorClasses.h"
#include "TessalyRN/WindowProperty.h"
#include "platform/coretext/FontManager.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Bundle.h"
#include "platform/modulehost/ExpoReactNativeFactory.h"
#include "platform/reactnative/AppDependencyProvider.h"
#include "platform/reactnative/Linking.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

namespace tessaly {
namespace {

const platform::ClassRegistration appDelegateRegistration(kAppDelegateClassName,
                                                          [] { return std::make_shared<TessalyRNAppDelegate>(); });

}  // namespace

bool TessalyRNAppDelegate::didFinishLaunching(platform::Application& app,
                                              const std::optional<platform::LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  log("launch");
  // An absent launch-health class is only logged, and the launch goes on without it.
  RuntimeLookup::callClassMethod(vendor::kLaunchHealthClass, vendor::kLaunchStarted);
  registerFonts();

  auto delegate = std::make_shared<TessalyRNReactNativeDelegate>();
  auto factory = std::make_shared<platform::ExpoReactNativeFactory>(delegate);
  delegate->setDependencyProvider(std::make_shared<platform::AppDependencyProvider>());
  reactNativeDelegate_ = delegate;
  reactNativeFactory_ = factory;

  // A null window skips the background colour but is still passed to React Native below.
  window_ = platform::Window::make(platform::Screen::main().bounds());
  if (window_) window_->setBackgroundColor(platform::Bundle::main().color("BootSplashBackground"));

  // Firebase must be configured before JavaScript runs.
  RuntimeLookup::callClassMethod(vendor::kFirebaseAppCheckClass, vendor::kFirebaseAppCheckSharedInstance);
  RuntimeLookup::callClassMethod(vendor::kFirebaseAppClass, vendor::kFirebaseConfigure);

  // React Native starts after the vendor hooks and before the deep-link session, and receives the
  // same launch options.
  reactNativeFactory_->startReactNative("main", window_, options);

  // The session call takes the launch options and true as its two arguments; its answer is
  // ignored.
  if (auto initSession = RuntimeLookup::classMethod(vendor::kBranchClass, vendor::kBranchInitSession)) {
    (*initSession)({options, true});
  }

  // Only the background state counts as background; every other application state reports
  // foreground.
  LaunchHealth::startLaunchHealth(app.state() == platform::ApplicationState::Background
                                      ? LaunchHealth::LaunchedIn::Background
                                      : LaunchHealth::LaunchedIn::Foreground);
  TessalyRNSceneDelegate::installTakeoverObserver();

  // The chain sees the launch last, once React Native runs.
  return ExpoBrownfieldAppDelegate::didFinishLaunching(app, options);
}

void TessalyRNAppDelegate::registerFonts() {
  // Fonts ship in the framework's bundle, never the app's.
  auto& bundle = platform::Bundle::framework();
  const char* const extensions[] = {"ttf", "otf"};
  std::vector<platform::URL> urls;
  // The empty subdirectory names the bundle root, so two folders and two extensions make four
  // searches.
  for (const char* subdirectory : {"", "Fonts"}) {
    for (const char* extension : extensions) {
      for (auto& url : bundle.urlsForResources(extension, subdirectory)) urls.push_back(std::move(url));
    }
  }
  // Fonts are registered for this process only; the logged number counts URLs found, not fonts
  // that registered.
  platform::FontManager::registerFonts(urls, platform::FontScope::Process, platform::FontActivation::Enabled);
  log("registered " + std::to_string(urls.size()) + " fonts");
}

bool TessalyRNAppDelegate::openURL(platform::Application& app, const platform::URL& url,
                                   const platform::OpenURLOptions& options) {
  CHECK_ON_MAIN_THREAD();
  // The vendor always sees the URL first, and its answer has no effect on the result.
  if (auto branchOpen = RuntimeLookup::classMethod(vendor::kBranchClass, vendor::kBranchOpenURL)) {
    (*branchOpen)({&app, url, options});
  }
  // A subscriber that claims the URL keeps it from React Native.
  if (ExpoBrownfieldAppDelegate::openURL(app, url, options)) return true;
  // React Native's linking answers only when the chain declined.
  return platform::Linking::openURL(app, url, options);
}

bool TessalyRNAppDelegate::continueUserActivity(platform::Application& app, const platform::UserActivity& activity,
                                                platform::RestorationHandler handler) {
  CHECK_ON_MAIN_THREAD();
  if (auto branchContinue = RuntimeLookup::classMethod(vendor::kBranchClass, vendor::kBranchContinueUserActivity)) {
    (*branchContinue)({activity});
  }
  // Both always see the activity, linking first, whatever either answers.
  const bool linked = platform::Linking::continueUserActivity(app, activity, handler);
  // Kept in separate locals so that a true from linking cannot short-circuit the chain call.
  const bool chained = ExpoBrownfieldAppDelegate::continueUserActivity(app, activity, handler);
  return chained || linked;
}

std::optional<platform::SceneConfiguration> TessalyRNAppDelegate::configurationForConnecting(
    platform::Application&, const platform::SceneSession& session, const platform::SceneConnectionOptions&) {
  CHECK_ON_MAIN_THREAD();
  // Every session gets the framework's scene delegate by name and its own role, with no
  // configuration name.
  return platform::SceneConfiguration{std::nullopt, session.role, kSceneDelegateClassName};
}

void TessalyRNAppDelegate::setValueForKey(const std::string& key, std::any value) {
  CHECK_ON_MAIN_THREAD();
  // Keys act on the current window_, so once a scene replaces the window they reach the new one.
  setWindowProperty(window_, key, value);
}

std::any TessalyRNAppDelegate::valueForKey(const std::string& key) const {
  CHECK_ON_MAIN_THREAD();
  return windowProperty(window_, key);
}

}  // namespace tessaly

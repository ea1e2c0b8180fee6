/*
 * Implements TessalyRNSceneDelegate and registers its factory under its runtime name during static
 * initialisation. The scene callbacks turn their inputs into the application-delegate forms, an
 * OpenURLOptions object for URL contexts and an empty restoration handler for activities, and
 * forward them to the current TessalyRNAppDelegate. attachWindow shares one window between the
 * application delegate and each scene delegate, and makes a new window only when the application
 * delegate has none.
 */
#include "TessalyRN/TessalyRNSceneDelegate.h"

#include "TessalyRN/Log.h"
#include "TessalyRN/WindowProperty.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/OpenURLOptionKeys.h"
#include "platform/uikit/Screen.h"
#include "platform/vendors/QuickActionsAppDelegate.h"

namespace tessaly {
namespace {

const platform::ClassRegistration sceneDelegateRegistration(kSceneDelegateClassName,
                                                            [] { return std::make_shared<TessalyRNSceneDelegate>(); });

void routeURLContext(const platform::URLContext& context) {
  // The delegate is looked up for each context; with any other application delegate the link is
  // dropped without a log line.
  if (auto delegate = TessalyRNSceneDelegate::currentAppDelegate()) {
    delegate->openURL(platform::Application::shared(), context.url,
                      TessalyRNSceneDelegate::openURLOptions(context.options));
  }
}

void routeUserActivity(const platform::UserActivity& activity) {
  if (auto delegate = TessalyRNSceneDelegate::currentAppDelegate()) {
    // The restoration handler ignores whatever it is given.
    delegate->continueUserActivity(platform::Application::shared(), activity, [](auto) {});
  }
}

}  // namespace

std::shared_ptr<TessalyRNAppDelegate> TessalyRNSceneDelegate::currentAppDelegate() {
  CHECK_ON_MAIN_THREAD();
  // A failed cast, or a null delegate, gives null rather than stopping.
  return std::dynamic_pointer_cast<TessalyRNAppDelegate>(platform::Application::shared().delegate());
}

platform::OpenURLOptions TessalyRNSceneDelegate::openURLOptions(const platform::URLContextOptions& options) {
  CHECK_ON_MAIN_THREAD();
  platform::OpenURLOptions result = platform::Json::object();
  // openInPlace is written even when false, so that key is always present.
  result[platform::kOpenURLOptionsOpenInPlaceKey] = options.openInPlace;
  if (options.sourceApplication) result[platform::kOpenURLOptionsSourceApplicationKey] = *options.sourceApplication;
  if (options.annotation) result[platform::kOpenURLOptionsAnnotationKey] = *options.annotation;
  return result;
}

void TessalyRNSceneDelegate::willConnect(const std::shared_ptr<platform::Scene>& scene, const platform::SceneSession&,
                                         const platform::SceneConnectionOptions& options) {
  CHECK_ON_MAIN_THREAD();
  // Every window scene goes on, whatever its role.
  auto windowScene = std::dynamic_pointer_cast<platform::WindowScene>(scene);
  // Non-window scenes get no window, and their URLs and activities are not routed.
  if (!windowScene) return;
  if (options.shortcutItem) {
    // A quick-action launch: the quick-actions delegate sees the item before
    // any window exists, as it would in an app without scenes.
    platform::LaunchOptions launchOptions = {
        {platform::kLaunchOptionsShortcutItemKey, platform::shortcutItemJson(*options.shortcutItem)}};
    // A new quick-actions delegate is made for this one call only.
    std::make_shared<platform::QuickActionsAppDelegate>()->didFinishLaunching(platform::Application::shared(),
                                                                              launchOptions);
  }
  // Attaching comes before routing, so the connection's URLs and activities reach the app after
  // its window is key and visible.
  attachWindow(windowScene);
  log("scene connected");
  for (const auto& context : options.urlContexts) routeURLContext(context);
  for (const auto& activity : options.userActivities) routeUserActivity(activity);
}

void TessalyRNSceneDelegate::openURLContexts(const std::shared_ptr<platform::Scene>&,
                                             const std::vector<platform::URLContext>& contexts) {
  CHECK_ON_MAIN_THREAD();
  for (const auto& context : contexts) routeURLContext(context);
}

void TessalyRNSceneDelegate::continueUserActivity(const std::shared_ptr<platform::Scene>&,
                                                  const platform::UserActivity& activity) {
  CHECK_ON_MAIN_THREAD();
  routeUserActivity(activity);
}

void TessalyRNSceneDelegate::performActionForShortcutItem(const std::shared_ptr<platform::WindowScene>&,
                                                          const platform::ShortcutItem& item,
                                                          std::function<void(bool)> completion) {
  CHECK_ON_MAIN_THREAD();
  if (auto delegate = currentAppDelegate()) {
    delegate->performActionForShortcutItem(platform::Application::shared(), item, std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

void TessalyRNSceneDelegate::attachWindow(const std::shared_ptr<platform::WindowScene>& scene) {
  CHECK_ON_MAIN_THREAD();
  auto delegate = currentAppDelegate();
  // Reuses the window React Native started in at launch; a second scene takes the same window,
  // moving it away from the first.
  std::shared_ptr<platform::Window> window = delegate ? delegate->window() : nullptr;
  if (!window) window = platform::Window::make(platform::Screen::main().bounds());
  window->setWindowScene(scene);
  // Written back so the application delegate and its "window" key follow the window this scene now
  // holds.
  if (delegate) delegate->setWindow(window);
  window_ = window;
  window->makeKeyAndVisible();
}

void TessalyRNSceneDelegate::setValueForKey(const std::string& key, std::any value) {
  CHECK_ON_MAIN_THREAD();
  setWindowProperty(window_, key, value);
}

std::any TessalyRNSceneDelegate::valueForKey(const std::string& key) const {
  CHECK_ON_MAIN_THREAD();
  return windowProperty(window_, key);
}

std::string TessalyRNSceneDelegate::description() const { return std::string("<") + kSceneDelegateClassName + ">"; }

}  // namespace tessaly

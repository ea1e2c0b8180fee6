#include "TessalyRN/ExpoBrownfieldAppDelegate.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/AppDelegateSubscriberManager.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"

namespace tessaly {

using platform::AppDelegateSubscriber;
using Manager = platform::AppDelegateSubscriberManager;

ExpoBrownfieldAppDelegate::ExpoBrownfieldAppDelegate() {
  for (const auto& subscriber : platform::AppDelegateSubscriberRegistry::subscribers()) {
    AppDelegateSubscriber::answered([&] { subscriber->appDelegateWillBeginInitialization(); });
  }
}

bool ExpoBrownfieldAppDelegate::willFinishLaunching(platform::Application& app,
                                                    const std::optional<platform::LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  return Manager::willFinishLaunching(app, options);
}

bool ExpoBrownfieldAppDelegate::didFinishLaunching(platform::Application& app,
                                                   const std::optional<platform::LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  return Manager::didFinishLaunching(app, options);
}

void ExpoBrownfieldAppDelegate::didBecomeActive(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::didBecomeActive(app);
}
void ExpoBrownfieldAppDelegate::willResignActive(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::willResignActive(app);
}
void ExpoBrownfieldAppDelegate::didEnterBackground(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::didEnterBackground(app);
}
void ExpoBrownfieldAppDelegate::willEnterForeground(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::willEnterForeground(app);
}
void ExpoBrownfieldAppDelegate::willTerminate(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::willTerminate(app);
}
void ExpoBrownfieldAppDelegate::didReceiveMemoryWarning(platform::Application& app) {
  CHECK_ON_MAIN_THREAD();
  Manager::didReceiveMemoryWarning(app);
}

void ExpoBrownfieldAppDelegate::handleEventsForBackgroundURLSession(platform::Application& app,
                                                                    const std::string& identifier,
                                                                    VoidCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  Manager::handleEventsForBackgroundURLSession(app, identifier, std::move(completion));
}

void ExpoBrownfieldAppDelegate::didRegisterForRemoteNotifications(platform::Application& app,
                                                                  const std::vector<std::uint8_t>& deviceToken) {
  CHECK_ON_MAIN_THREAD();
  Manager::didRegisterForRemoteNotifications(app, deviceToken);
}

void ExpoBrownfieldAppDelegate::didFailToRegisterForRemoteNotifications(platform::Application& app,
                                                                        const platform::Error& error) {
  CHECK_ON_MAIN_THREAD();
  Manager::didFailToRegisterForRemoteNotifications(app, error);
}

void ExpoBrownfieldAppDelegate::didReceiveRemoteNotification(platform::Application& app,
                                                             const platform::Json& userInfo,
                                                             FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  Manager::didReceiveRemoteNotification(app, userInfo, std::move(completion));
}

bool ExpoBrownfieldAppDelegate::willContinueUserActivity(platform::Application& app,
                                                         const std::string& activityType) {
  CHECK_ON_MAIN_THREAD();
  return Manager::willContinueUserActivity(app, activityType);
}

bool ExpoBrownfieldAppDelegate::continueUserActivity(platform::Application& app,
                                                     const platform::UserActivity& activity,
                                                     platform::RestorationHandler handler) {
  CHECK_ON_MAIN_THREAD();
  return Manager::continueUserActivity(app, activity, std::move(handler));
}

void ExpoBrownfieldAppDelegate::didUpdateUserActivity(platform::Application& app,
                                                      const platform::UserActivity& activity) {
  CHECK_ON_MAIN_THREAD();
  Manager::didUpdateUserActivity(app, activity);
}

void ExpoBrownfieldAppDelegate::didFailToContinueUserActivity(platform::Application& app,
                                                              const std::string& activityType,
                                                              const platform::Error& error) {
  CHECK_ON_MAIN_THREAD();
  Manager::didFailToContinueUserActivity(app, activityType, error);
}

void ExpoBrownfieldAppDelegate::performActionForShortcutItem(platform::Application& app,
                                                             const platform::ShortcutItem& item,
                                                             BoolCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  Manager::performActionForShortcutItem(app, item, std::move(completion));
}

void ExpoBrownfieldAppDelegate::performFetch(platform::Application& app, FetchCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  Manager::performFetch(app, std::move(completion));
}

bool ExpoBrownfieldAppDelegate::openURL(platform::Application& app, const platform::URL& url,
                                        const platform::OpenURLOptions& options) {
  CHECK_ON_MAIN_THREAD();
  return Manager::openURL(app, url, options);
}

platform::InterfaceOrientationMask ExpoBrownfieldAppDelegate::supportedInterfaceOrientations(
    platform::Application& app, const std::shared_ptr<platform::Window>& window) {
  CHECK_ON_MAIN_THREAD();
  return Manager::supportedInterfaceOrientations(app, window);
}

}  // namespace tessaly

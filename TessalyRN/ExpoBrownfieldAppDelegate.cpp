#include "TessalyRN/ExpoBrownfieldAppDelegate.h"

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
  return Manager::willFinishLaunching(app, options);
}

bool ExpoBrownfieldAppDelegate::didFinishLaunching(platform::Application& app,
                                                   const std::optional<platform::LaunchOptions>& options) {
  return Manager::didFinishLaunching(app, options);
}

void ExpoBrownfieldAppDelegate::didBecomeActive(platform::Application& app) { Manager::didBecomeActive(app); }
void ExpoBrownfieldAppDelegate::willResignActive(platform::Application& app) { Manager::willResignActive(app); }
void ExpoBrownfieldAppDelegate::didEnterBackground(platform::Application& app) { Manager::didEnterBackground(app); }
void ExpoBrownfieldAppDelegate::willEnterForeground(platform::Application& app) { Manager::willEnterForeground(app); }
void ExpoBrownfieldAppDelegate::willTerminate(platform::Application& app) { Manager::willTerminate(app); }
void ExpoBrownfieldAppDelegate::didReceiveMemoryWarning(platform::Application& app) {
  Manager::didReceiveMemoryWarning(app);
}

void ExpoBrownfieldAppDelegate::handleEventsForBackgroundURLSession(platform::Application& app,
                                                                    const std::string& identifier,
                                                                    VoidCompletion completion) {
  Manager::handleEventsForBackgroundURLSession(app, identifier, std::move(completion));
}

void ExpoBrownfieldAppDelegate::didRegisterForRemoteNotifications(platform::Application& app,
                                                                  const std::vector<std::uint8_t>& deviceToken) {
  Manager::didRegisterForRemoteNotifications(app, deviceToken);
}

void ExpoBrownfieldAppDelegate::didFailToRegisterForRemoteNotifications(platform::Application& app,
                                                                        const platform::Error& error) {
  Manager::didFailToRegisterForRemoteNotifications(app, error);
}

void ExpoBrownfieldAppDelegate::didReceiveRemoteNotification(platform::Application& app,
                                                             const platform::Json& userInfo,
                                                             FetchCompletion completion) {
  Manager::didReceiveRemoteNotification(app, userInfo, std::move(completion));
}

bool ExpoBrownfieldAppDelegate::willContinueUserActivity(platform::Application& app,
                                                         const std::string& activityType) {
  return Manager::willContinueUserActivity(app, activityType);
}

bool ExpoBrownfieldAppDelegate::continueUserActivity(platform::Application& app,
                                                     const platform::UserActivity& activity,
                                                     platform::RestorationHandler handler) {
  return Manager::continueUserActivity(app, activity, std::move(handler));
}

void ExpoBrownfieldAppDelegate::didUpdateUserActivity(platform::Application& app,
                                                      const platform::UserActivity& activity) {
  Manager::didUpdateUserActivity(app, activity);
}

void ExpoBrownfieldAppDelegate::didFailToContinueUserActivity(platform::Application& app,
                                                              const std::string& activityType,
                                                              const platform::Error& error) {
  Manager::didFailToContinueUserActivity(app, activityType, error);
}

void ExpoBrownfieldAppDelegate::performActionForShortcutItem(platform::Application& app,
                                                             const platform::ShortcutItem& item,
                                                             BoolCompletion completion) {
  Manager::performActionForShortcutItem(app, item, std::move(completion));
}

void ExpoBrownfieldAppDelegate::performFetch(platform::Application& app, FetchCompletion completion) {
  Manager::performFetch(app, std::move(completion));
}

bool ExpoBrownfieldAppDelegate::openURL(platform::Application& app, const platform::URL& url,
                                        const platform::OpenURLOptions& options) {
  return Manager::openURL(app, url, options);
}

platform::InterfaceOrientationMask ExpoBrownfieldAppDelegate::supportedInterfaceOrientations(
    platform::Application& app, const std::shared_ptr<platform::Window>& window) {
  return Manager::supportedInterfaceOrientations(app, window);
}

}  // namespace tessaly

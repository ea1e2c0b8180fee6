#pragma once
// The framework's application-delegate base. It tells the module host's
// subscribers, in chain order, that a delegate's initialisation begins
// (each instance once, at construction), and passes twenty application
// callbacks unchanged to the subscriber manager, returning its answers.
// Completion handlers are handed on as given; this class never calls one.
// Stateless. Main thread only, like UIKit's calls.
#include <memory>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/ApplicationDelegate.h"

namespace tessaly {

class ExpoBrownfieldAppDelegate : public platform::ApplicationDelegate {
public:
  ExpoBrownfieldAppDelegate();

  MAIN_THREAD_ONLY bool willFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;
  MAIN_THREAD_ONLY bool didFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;
  MAIN_THREAD_ONLY void didBecomeActive(platform::Application& app) override;
  MAIN_THREAD_ONLY void willResignActive(platform::Application& app) override;
  MAIN_THREAD_ONLY void didEnterBackground(platform::Application& app) override;
  MAIN_THREAD_ONLY void willEnterForeground(platform::Application& app) override;
  MAIN_THREAD_ONLY void willTerminate(platform::Application& app) override;
  MAIN_THREAD_ONLY void didReceiveMemoryWarning(platform::Application& app) override;
  MAIN_THREAD_ONLY void handleEventsForBackgroundURLSession(platform::Application& app, const std::string& identifier,
                                           VoidCompletion completion) override;
  MAIN_THREAD_ONLY void didRegisterForRemoteNotifications(platform::Application& app,
                                         const std::vector<std::uint8_t>& deviceToken) override;
  MAIN_THREAD_ONLY void didFailToRegisterForRemoteNotifications(platform::Application& app, const platform::Error& error) override;
  MAIN_THREAD_ONLY void didReceiveRemoteNotification(platform::Application& app, const platform::Json& userInfo,
                                    FetchCompletion completion) override;
  MAIN_THREAD_ONLY bool willContinueUserActivity(platform::Application& app, const std::string& activityType) override;
  MAIN_THREAD_ONLY bool continueUserActivity(platform::Application& app, const platform::UserActivity& activity,
                            platform::RestorationHandler handler) override;
  MAIN_THREAD_ONLY void didUpdateUserActivity(platform::Application& app, const platform::UserActivity& activity) override;
  MAIN_THREAD_ONLY void didFailToContinueUserActivity(platform::Application& app, const std::string& activityType,
                                     const platform::Error& error) override;
  MAIN_THREAD_ONLY void performActionForShortcutItem(platform::Application& app, const platform::ShortcutItem& item,
                                    BoolCompletion completion) override;
  MAIN_THREAD_ONLY void performFetch(platform::Application& app, FetchCompletion completion) override;
  MAIN_THREAD_ONLY bool openURL(platform::Application& app, const platform::URL& url,
               const platform::OpenURLOptions& options) override;
  MAIN_THREAD_ONLY platform::InterfaceOrientationMask supportedInterfaceOrientations(
      platform::Application& app, const std::shared_ptr<platform::Window>& window) override;
};

}  // namespace tessaly

#pragma once
// The framework's application-delegate base. It tells the module host's
// subscribers, in chain order, that a delegate's initialisation begins
// (each instance once, at construction), and passes twenty application
// callbacks unchanged to the subscriber manager, returning its answers.
// Completion handlers are handed on as given; this class never calls one.
// Stateless. Main thread only, like UIKit's calls.
#include <memory>

#include "platform/uikit/ApplicationDelegate.h"

namespace tessaly {

class ExpoBrownfieldAppDelegate : public platform::ApplicationDelegate {
public:
  ExpoBrownfieldAppDelegate();

  bool willFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;
  bool didFinishLaunching(platform::Application& app, const std::optional<platform::LaunchOptions>& options) override;
  void didBecomeActive(platform::Application& app) override;
  void willResignActive(platform::Application& app) override;
  void didEnterBackground(platform::Application& app) override;
  void willEnterForeground(platform::Application& app) override;
  void willTerminate(platform::Application& app) override;
  void didReceiveMemoryWarning(platform::Application& app) override;
  void handleEventsForBackgroundURLSession(platform::Application& app, const std::string& identifier,
                                           VoidCompletion completion) override;
  void didRegisterForRemoteNotifications(platform::Application& app,
                                         const std::vector<std::uint8_t>& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(platform::Application& app, const platform::Error& error) override;
  void didReceiveRemoteNotification(platform::Application& app, const platform::Json& userInfo,
                                    FetchCompletion completion) override;
  bool willContinueUserActivity(platform::Application& app, const std::string& activityType) override;
  bool continueUserActivity(platform::Application& app, const platform::UserActivity& activity,
                            platform::RestorationHandler handler) override;
  void didUpdateUserActivity(platform::Application& app, const platform::UserActivity& activity) override;
  void didFailToContinueUserActivity(platform::Application& app, const std::string& activityType,
                                     const platform::Error& error) override;
  void performActionForShortcutItem(platform::Application& app, const platform::ShortcutItem& item,
                                    BoolCompletion completion) override;
  void performFetch(platform::Application& app, FetchCompletion completion) override;
  bool openURL(platform::Application& app, const platform::URL& url,
               const platform::OpenURLOptions& options) override;
  platform::InterfaceOrientationMask supportedInterfaceOrientations(
      platform::Application& app, const std::shared_ptr<platform::Window>& window) override;
};

}  // namespace tessaly

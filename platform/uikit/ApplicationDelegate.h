#pragma once
// UIKit's application-delegate protocol. The application holds its delegate
// as a runtime object; the simulated system (SystemEvents) calls these on
// the main thread when the delegate is one. The defaults stand for a
// delegate that does not implement a callback: launches go on (true), URLs
// and user activities are not handled (false), completion handlers are not
// called, orientations are the phone's default, and no scene configuration
// is given (UIKit then reads the scene manifest). The main thread is the
// caller's promise: SystemEvents checks it; these defaults do not.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/SceneConfiguration.h"
#include "platform/uikit/SceneConnectionOptions.h"
#include "platform/uikit/SceneSession.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class ApplicationDelegate : public RuntimeObject {
public:
  using VoidCompletion = std::function<void()>;
  using FetchCompletion = std::function<void(BackgroundFetchResult)>;
  using BoolCompletion = std::function<void(bool)>;

  virtual bool willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) { return true; }
  virtual bool didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) { return true; }
  virtual void didBecomeActive(Application& app) {}
  virtual void willResignActive(Application& app) {}
  virtual void didEnterBackground(Application& app) {}
  virtual void willEnterForeground(Application& app) {}
  virtual void willTerminate(Application& app) {}
  virtual void didReceiveMemoryWarning(Application& app) {}
  virtual void handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                   VoidCompletion completion) {}
  virtual void didRegisterForRemoteNotifications(Application& app, const std::vector<std::uint8_t>& deviceToken) {}
  virtual void didFailToRegisterForRemoteNotifications(Application& app, const Error& error) {}
  virtual void didReceiveRemoteNotification(Application& app, const Json& userInfo, FetchCompletion completion) {}
  virtual bool willContinueUserActivity(Application& app, const std::string& activityType) { return false; }
  virtual bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler) {
    return false;
  }
  virtual void didUpdateUserActivity(Application& app, const UserActivity& activity) {}
  virtual void didFailToContinueUserActivity(Application& app, const std::string& activityType, const Error& error) {}
  virtual void performActionForShortcutItem(Application& app, const ShortcutItem& item, BoolCompletion completion) {}
  virtual void performFetch(Application& app, FetchCompletion completion) {}
  virtual bool openURL(Application& app, const URL& url, const OpenURLOptions& options) { return false; }
  virtual InterfaceOrientationMask supportedInterfaceOrientations(Application& app,
                                                                  const std::shared_ptr<Window>& window) {
    return kOrientationAllButUpsideDown;
  }

  virtual std::optional<SceneConfiguration> configurationForConnecting(Application& app, const SceneSession& session,
                                                                       const SceneConnectionOptions& options) {
    return std::nullopt;
  }
};

}  // namespace platform

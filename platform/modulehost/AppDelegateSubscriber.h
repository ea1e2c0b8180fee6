#pragma once
// The base of the module host's application-delegate subscribers. Every
// callback is optional: a subscriber overrides the ones it answers, and the
// base's own versions mean "does not answer" (the manager skips such a
// subscriber for that callback, as if it did not respond to the selector).
// An override must therefore never call the base's version of the callback
// it answers: that would mark it as not answering. Callbacks arrive on the
// main thread, in chain order: the caller's promise, which the manager
// checks at each of its entries.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class AppDelegateSubscriber : public RuntimeObject {
public:
  using VoidCompletion = std::function<void()>;
  using FetchCompletion = std::function<void(BackgroundFetchResult)>;
  using RestorationHandler = std::function<void(std::optional<RestorableObjects>)>;
  using BoolCompletion = std::function<void(bool)>;

  // The notice that an application delegate begins its initialisation.
  virtual void appDelegateWillBeginInitialization();

  virtual bool willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  virtual bool didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  virtual void didBecomeActive(Application& app);
  virtual void willResignActive(Application& app);
  virtual void didEnterBackground(Application& app);
  virtual void willEnterForeground(Application& app);
  virtual void willTerminate(Application& app);
  virtual void didReceiveMemoryWarning(Application& app);
  virtual void handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                   VoidCompletion completion);
  virtual void didRegisterForRemoteNotifications(Application& app, const std::vector<std::uint8_t>& deviceToken);
  virtual void didFailToRegisterForRemoteNotifications(Application& app, const Error& error);
  virtual void didReceiveRemoteNotification(Application& app, const Json& userInfo, FetchCompletion completion);
  virtual bool willContinueUserActivity(Application& app, const std::string& activityType);
  virtual bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler);
  virtual void didUpdateUserActivity(Application& app, const UserActivity& activity);
  virtual void didFailToContinueUserActivity(Application& app, const std::string& activityType, const Error& error);
  virtual void performActionForShortcutItem(Application& app, const ShortcutItem& item, BoolCompletion completion);
  virtual void performFetch(Application& app, FetchCompletion completion);
  virtual bool openURL(Application& app, const URL& url, const OpenURLOptions& options);
  virtual InterfaceOrientationMask supportedInterfaceOrientations(Application& app,
                                                                  const std::shared_ptr<Window>& window);

  // For the manager: runs `call` and tells whether the subscriber answered.
  template <class F>
  static bool answered(F&& call) {
    notAnswered() = false;
    call();
    const bool result = !notAnswered();
    notAnswered() = false;
    return result;
  }

protected:
  static bool& notAnswered();
};

}  // namespace platform

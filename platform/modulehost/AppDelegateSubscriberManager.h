#pragma once
// Runs an application-delegate callback through the subscriber chain, in
// chain order, calling every subscriber that answers it (none is skipped
// because an earlier one answered). How answers combine:
// - Launch callbacks (will- and did-finish-launching): true, whatever the
//   subscribers return. On the phone a false launch answer means "do not
//   open the launch's URL", but subscribers answer false to mean "nothing to
//   add" (the notification proxy does), so no subscriber can veto a link
//   launch: every answering subscriber is still called, in order.
// - Other Boolean callbacks: true when any answering subscriber returned
//   true; false when none returned true or none answers.
// - Supported orientations: the first answering subscriber's mask; without
//   one, all orientations but upside down (the phone's default).
// - Completion handlers: each answering subscriber gets a handler of its own;
//   the caller's handler runs once, after every answering subscriber has
//   called its handler, with the combined value (fetch results: new data over
//   failed over no data; Booleans: any true; restorable objects: all lists
//   joined, none when every subscriber gave none). A subscriber that never
//   calls its handler holds the caller's back; with no answering subscriber
//   the caller's handler is never called.
// Main thread only, like the callbacks themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class AppDelegateSubscriberManager {
public:
  using VoidCompletion = AppDelegateSubscriber::VoidCompletion;
  using FetchCompletion = AppDelegateSubscriber::FetchCompletion;
  using RestorationHandler = AppDelegateSubscriber::RestorationHandler;
  using BoolCompletion = AppDelegateSubscriber::BoolCompletion;

  static bool willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  static bool didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  static void didBecomeActive(Application& app);
  static void willResignActive(Application& app);
  static void didEnterBackground(Application& app);
  static void willEnterForeground(Application& app);
  static void willTerminate(Application& app);
  static void didReceiveMemoryWarning(Application& app);
  static void handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                  VoidCompletion completion);
  static void didRegisterForRemoteNotifications(Application& app, const std::vector<std::uint8_t>& deviceToken);
  static void didFailToRegisterForRemoteNotifications(Application& app, const Error& error);
  static void didReceiveRemoteNotification(Application& app, const Json& userInfo, FetchCompletion completion);
  static bool willContinueUserActivity(Application& app, const std::string& activityType);
  static bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler);
  static void didUpdateUserActivity(Application& app, const UserActivity& activity);
  static void didFailToContinueUserActivity(Application& app, const std::string& activityType, const Error& error);
  static void performActionForShortcutItem(Application& app, const ShortcutItem& item, BoolCompletion completion);
  static void performFetch(Application& app, FetchCompletion completion);
  static bool openURL(Application& app, const URL& url, const OpenURLOptions& options);
  static InterfaceOrientationMask supportedInterfaceOrientations(Application& app,
                                                                 const std::shared_ptr<Window>& window);
};

}  // namespace platform

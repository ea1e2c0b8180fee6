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

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

class AppDelegateSubscriberManager {
public:
  using VoidCompletion = AppDelegateSubscriber::VoidCompletion;
  using FetchCompletion = AppDelegateSubscriber::FetchCompletion;
  using RestorationHandler = AppDelegateSubscriber::RestorationHandler;
  using BoolCompletion = AppDelegateSubscriber::BoolCompletion;

  MAIN_THREAD_ONLY static bool willFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  MAIN_THREAD_ONLY static bool didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options);
  MAIN_THREAD_ONLY static void didBecomeActive(Application& app);
  MAIN_THREAD_ONLY static void willResignActive(Application& app);
  MAIN_THREAD_ONLY static void didEnterBackground(Application& app);
  MAIN_THREAD_ONLY static void willEnterForeground(Application& app);
  MAIN_THREAD_ONLY static void willTerminate(Application& app);
  MAIN_THREAD_ONLY static void didReceiveMemoryWarning(Application& app);
  MAIN_THREAD_ONLY static void handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                  VoidCompletion completion);
  MAIN_THREAD_ONLY static void didRegisterForRemoteNotifications(Application& app, const std::vector<std::uint8_t>& deviceToken);
  MAIN_THREAD_ONLY static void didFailToRegisterForRemoteNotifications(Application& app, const Error& error);
  MAIN_THREAD_ONLY static void didReceiveRemoteNotification(Application& app, const Json& userInfo, FetchCompletion completion);
  MAIN_THREAD_ONLY static bool willContinueUserActivity(Application& app, const std::string& activityType);
  MAIN_THREAD_ONLY static bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler);
  MAIN_THREAD_ONLY static void didUpdateUserActivity(Application& app, const UserActivity& activity);
  MAIN_THREAD_ONLY static void didFailToContinueUserActivity(Application& app, const std::string& activityType, const Error& error);
  MAIN_THREAD_ONLY static void performActionForShortcutItem(Application& app, const ShortcutItem& item, BoolCompletion completion);
  MAIN_THREAD_ONLY static void performFetch(Application& app, FetchCompletion completion);
  MAIN_THREAD_ONLY static bool openURL(Application& app, const URL& url, const OpenURLOptions& options);
  MAIN_THREAD_ONLY static InterfaceOrientationMask supportedInterfaceOrientations(Application& app,
                                                                 const std::shared_ptr<Window>& window);
};

}  // namespace platform

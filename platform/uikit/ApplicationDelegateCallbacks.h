#pragma once
// The application-delegate callbacks, listed once. UIKit's delegate protocol
// (ApplicationDelegate), the module host's subscriber base and its manager,
// and the framework's forwarding delegate are each made from this list, so
// none of them can miss a callback or take it with other parameters.
//
// PLATFORM_APPLICATION_DELEGATE_CALLBACKS(X) expands X(Kind, Result, name,
// Parameters, Arguments) once a callback, in this order:
// - Kind: how the subscriber manager combines the chain's answers, and what
//   a delegate that does not implement the callback answers (see
//   ApplicationDelegate.h and AppDelegateSubscriberManager.h):
//   Launch (a Boolean; the launch goes on), Notice (nothing to answer),
//   Question (a Boolean: any true), Completion (the last parameter is a
//   completion handler named `completion`; the handlers' values are
//   gathered) and Orientations (the first answer).
// - Parameters: the parameter list, with the names Arguments uses.
// - Arguments: those names as a call that passes the callback on gives them
//   (the completion handler moved).
// The types are written from outside namespace platform, as the framework's
// delegate expands them too. Expanding the list is the only use.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/uikit/UIKitTypes.h"

#define PLATFORM_APPLICATION_DELEGATE_CALLBACKS(X)                                                                    \
  X(Launch, bool, willFinishLaunching,                                                                               \
    (platform::Application & app, const std::optional<platform::LaunchOptions>& options), (app, options))            \
  X(Launch, bool, didFinishLaunching,                                                                                \
    (platform::Application & app, const std::optional<platform::LaunchOptions>& options), (app, options))            \
  X(Notice, void, didBecomeActive, (platform::Application & app), (app))                                             \
  X(Notice, void, willResignActive, (platform::Application & app), (app))                                            \
  X(Notice, void, didEnterBackground, (platform::Application & app), (app))                                          \
  X(Notice, void, willEnterForeground, (platform::Application & app), (app))                                         \
  X(Notice, void, willTerminate, (platform::Application & app), (app))                                               \
  X(Notice, void, didReceiveMemoryWarning, (platform::Application & app), (app))                                     \
  X(Completion, void, handleEventsForBackgroundURLSession,                                                           \
    (platform::Application & app, const std::string& identifier, std::function<void()> completion),                 \
    (app, identifier, std::move(completion)))                                                                        \
  X(Notice, void, didRegisterForRemoteNotifications,                                                                 \
    (platform::Application & app, const std::vector<std::uint8_t>& deviceToken), (app, deviceToken))                 \
  X(Notice, void, didFailToRegisterForRemoteNotifications,                                                           \
    (platform::Application & app, const platform::Error& error), (app, error))                                       \
  X(Completion, void, didReceiveRemoteNotification,                                                                  \
    (platform::Application & app, const platform::Json& userInfo,                                                    \
     std::function<void(platform::BackgroundFetchResult)> completion),                                               \
    (app, userInfo, std::move(completion)))                                                                          \
  X(Question, bool, willContinueUserActivity, (platform::Application & app, const std::string& activityType),       \
    (app, activityType))                                                                                             \
  X(Completion, bool, continueUserActivity,                                                                          \
    (platform::Application & app, const platform::UserActivity& activity, platform::RestorationHandler completion),  \
    (app, activity, std::move(completion)))                                                                          \
  X(Notice, void, didUpdateUserActivity, (platform::Application & app, const platform::UserActivity& activity),     \
    (app, activity))                                                                                                 \
  X(Notice, void, didFailToContinueUserActivity,                                                                     \
    (platform::Application & app, const std::string& activityType, const platform::Error& error),                    \
    (app, activityType, error))                                                                                      \
  X(Completion, void, performActionForShortcutItem,                                                                  \
    (platform::Application & app, const platform::ShortcutItem& item, std::function<void(bool)> completion),         \
    (app, item, std::move(completion)))                                                                              \
  X(Completion, void, performFetch,                                                                                  \
    (platform::Application & app, std::function<void(platform::BackgroundFetchResult)> completion),                  \
    (app, std::move(completion)))                                                                                    \
  X(Question, bool, openURL,                                                                                         \
    (platform::Application & app, const platform::URL& url, const platform::OpenURLOptions& options),                \
    (app, url, options))                                                                                             \
  X(Orientations, platform::InterfaceOrientationMask, supportedInterfaceOrientations,                                \
    (platform::Application & app, const std::shared_ptr<platform::Window>& window), (app, window))

#pragma once
// The simulated system's side of UIKit: what the phone does to an app, for
// tests and the scenario runner. Main thread only (checked).
//
// Each transition first sets the application's state where the phone does,
// then calls the matching callback of the application's delegate (when the
// delegate is an ApplicationDelegate), then moves the connected scenes the
// same way (SceneEvents::setActivationState: each scene's notification with
// the scene as object, in the order the scenes connected), then posts the
// application notification, all on the default notification center. An app
// with no connected scene gets the scene notification once, with no object.
// Observers on the main operation queue therefore run when the caller next
// pumps the main queue (settle()), after the delegate callback.
//
//   launch(options, Foreground): state Inactive; willFinishLaunching,
//       didFinishLaunching (options passed as given: none stays none);
//       UIApplicationDidFinishLaunchingNotification; when the options carry
//       a URL under kLaunchOptionsURLKey and both answers were true,
//       openURL with it (as the phone honours the launch's answer: a launch
//       that answers false never gets the URL); then becomeActive().
//   launch(options, Background): state Background; the same callbacks,
//       URL and notification; the app stays in the background.
//   resignActive():    from Background, enterForeground() first; then
//                      willResignActive, then Inactive.
//   enterBackground(): from Active, resignActive() first; then Background,
//                      didEnterBackground.
//   enterForeground(): willEnterForeground while still Background, then
//                      Inactive.
//   becomeActive():    from Background, enterForeground() first; then
//                      Active, didBecomeActive.
//   terminate():       willTerminate (no scene notification).
//   openURL(), continueUserActivity(), configurationForConnecting(): the
//       delegate's answer, or false / none without an ApplicationDelegate.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/ApplicationDelegate.h"

namespace platform {

enum class LaunchPlacement { Foreground, Background };

class SystemEvents {
public:
  // Makes an instance of the runtime class `className` and makes it the
  // application's delegate (the application object is created on first
  // use). None, and no delegate change, when
  // the class is missing or its instances are not application delegates.
  MAIN_THREAD_ONLY static std::shared_ptr<ApplicationDelegate> installDelegate(const std::string& className);
  MAIN_THREAD_ONLY static std::shared_ptr<ApplicationDelegate> delegate();

  // Returns the launch's answer: will- and did-finish-launching both true
  // (true without a delegate).
  MAIN_THREAD_ONLY static bool launch(const std::optional<LaunchOptions>& options, LaunchPlacement placement);
  MAIN_THREAD_ONLY static void resignActive();
  MAIN_THREAD_ONLY static void enterBackground();
  MAIN_THREAD_ONLY static void enterForeground();
  MAIN_THREAD_ONLY static void becomeActive();
  MAIN_THREAD_ONLY static void terminate();
  MAIN_THREAD_ONLY static void memoryWarning();

  MAIN_THREAD_ONLY static bool openURL(const URL& url, const OpenURLOptions& options = Json::object());
  MAIN_THREAD_ONLY static bool continueUserActivity(const UserActivity& activity, RestorationHandler handler = nullptr);
  MAIN_THREAD_ONLY static std::optional<SceneConfiguration> configurationForConnecting(const SceneSession& session,
                                                                      const SceneConnectionOptions& options = {});
};

}  // namespace platform

#pragma once
// The module host's quick-actions package: its application delegate, a
// subscriber of the application-delegate chain, under the runtime class name
// "ExpoQuickActionsAppDelegate". It answers two callbacks and records them:
// did-finish-launching (launches() gets the shortcut item under the
// shortcut-item launch option, none when the launch had none; the launch
// goes on: true) and shortcut actions while running (actions() gets the
// item; the completion is called at once with true). New instances may be
// made at any time (a scene launched from a quick action makes one of its
// own). Main thread only, as the chain's callbacks are.
#include <optional>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/AppDelegateSubscriber.h"

namespace platform {

inline constexpr const char* kQuickActionsAppDelegateClassName = "ExpoQuickActionsAppDelegate";

class QuickActionsAppDelegate : public AppDelegateSubscriber {
public:
  MAIN_THREAD_ONLY bool didFinishLaunching(Application& app, const std::optional<LaunchOptions>& options) override;
  MAIN_THREAD_ONLY void performActionForShortcutItem(Application& app, const ShortcutItem& item, BoolCompletion completion) override;

  // Any thread, like every recorder.
  static CallRecorder<std::optional<ShortcutItem>>& launches();
  // Any thread, like every recorder.
  static CallRecorder<ShortcutItem>& actions();
};

}  // namespace platform

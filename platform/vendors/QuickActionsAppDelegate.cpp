/*
 * Registers QuickActionsAppDelegate with the class registry under its runtime name. It records the
 * shortcut items it receives into two process-wide recorders: one for launches, one for actions
 * taken while running.
 */
#include "platform/vendors/QuickActionsAppDelegate.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/OpenURLOptionKeys.h"

namespace platform {
namespace {

const ClassRegistration registration(kQuickActionsAppDelegateClassName,
                                     [] { return std::make_shared<QuickActionsAppDelegate>(); });

}  // namespace

CallRecorder<std::optional<ShortcutItem>>& QuickActionsAppDelegate::launches() {
  // Allocated once and never deleted, so the recorder outlives static destruction. Initialisation
  // of a function-local static happens once, even with concurrent first calls.
  static auto* recorder = new CallRecorder<std::optional<ShortcutItem>>;
  return *recorder;
}

CallRecorder<ShortcutItem>& QuickActionsAppDelegate::actions() {
  static auto* recorder = new CallRecorder<ShortcutItem>;
  return *recorder;
}

bool QuickActionsAppDelegate::didFinishLaunching(Application&, const std::optional<LaunchOptions>& options) {
  CHECK_ON_MAIN_THREAD();
  std::optional<ShortcutItem> item;
  // Missing or non-object options still record a launch, with no item.
  if (options && options->is_object()) {
    if (auto it = options->find(kLaunchOptionsShortcutItemKey); it != options->end()) item = shortcutItemFromJson(*it);
  }
  launches().record(item);
  return true;
}

void QuickActionsAppDelegate::performActionForShortcutItem(Application&, const ShortcutItem& item,
                                                           BoolCompletion completion) {
  CHECK_ON_MAIN_THREAD();
  actions().record(item);
  if (completion) completion(true);
}

}  // namespace platform

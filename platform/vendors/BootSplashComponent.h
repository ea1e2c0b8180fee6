#pragma once
// The boot-splash component, a React Native package reached by class name.
//
// Runtime class "RNBootSplash" (registerClass()), two class methods:
//   "initWithStoryboard:rootView:" (arguments: std::string, the storyboard's
//       name; std::shared_ptr<View>, a RootView) loads "<name>.storyboardc"
//       from the main bundle and puts its view over the root view: the view
//       fills the root view's bounds, becomes its last subview and its
//       loading view. Nothing is shown when the storyboard or the root view
//       is missing. A second show replaces the first.
//   "hide" (no argument) removes the shown loading view, records the hide
//       and resolves every pending JavaScript hide request with true (also
//       when nothing was shown). Called off the main thread, it does all of
//       this on the main queue instead and returns at once.
// JavaScript module "RNBootSplash" (moduleClass(), added through
// NativeModulePackages): the asynchronous function "hide" (no argument) keeps
// its promise pending and performs the class method "hide" by name, on the
// module host's call queue; the promise resolves when a hide settles the
// pending requests. It rejects when the runtime class is not registered.
//
// A compiled storyboard here is a JSON object: "backgroundColor" (a colour
// {"red", "green", "blue", "alpha"}, components 0...1, alpha 1 when left
// out; a colour with another value is ignored) and "subviews" (a list
// of {"frame": [x, y, width, height], "backgroundColor": colour}). Anything
// else in it is ignored; a file that is not such an object gives a plain
// white view. Pending requests are guarded by one lock, never held while a
// promise settles.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/Module.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/View.h"

namespace platform {

class BootSplashComponent {
public:
  static constexpr const char* kClassName = "RNBootSplash";
  static constexpr const char* kShowSelector = "initWithStoryboard:rootView:";
  static constexpr const char* kHideSelector = "hide";
  static constexpr const char* kModuleName = "RNBootSplash";
  static constexpr const char* kHideFunction = "hide";

  static std::shared_ptr<RuntimeClass> registerClass();
  static ModuleClass moduleClass();

  // The loading view shown now, if any. Main thread only.
  MAIN_THREAD_ONLY static std::shared_ptr<View> shownView();
  // One entry per hide that ran: whether a loading view was removed.
  static CallRecorder<bool>& hides();

  // The view a compiled storyboard describes, sized to `bounds`.
  static std::shared_ptr<View> viewFromStoryboard(const std::string& text, Rect bounds);
};

}  // namespace platform

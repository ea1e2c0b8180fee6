#pragma once
// Shows the app's compiled "BootSplash" storyboard over React Native's root
// view through the boot-splash component (by class name), and installs the
// hold-back of its hide (BootSplashHide). Without the compiled storyboard in
// the main bundle there is no boot splash and nothing is intercepted. Main
// thread only.
#include <memory>

#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/View.h"

namespace tessaly::BootSplash {

inline constexpr const char* kStoryboardName = "BootSplash";

MAIN_THREAD_ONLY void showBootSplash(const std::shared_ptr<platform::View>& rootView);

}  // namespace tessaly::BootSplash

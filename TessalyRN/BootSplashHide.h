#pragma once
// Holds the boot splash back until React Native has drawn something. The
// boot-splash component's hide class method is replaced, once per process,
// by one that hides at once when the root view shows content, and otherwise
// polls every 1/30 s on the main queue until content shows up or 1.5 s of
// system uptime have passed. The replaced implementation is called only to
// hide. State lives on the main thread and takes no lock; the replacement
// may be called from any thread and hops to the main queue.
#include <memory>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/uikit/View.h"

namespace tessaly::BootSplashHide {

inline constexpr double kMaxWaitSeconds = 1.5;
inline constexpr double kPollIntervalSeconds = 1.0 / 30;

// Remembers the root view (weakly; a later one replaces it) and replaces the
// hide method unless that was done before. Main thread only (checked).
MAIN_THREAD_ONLY void installHideInterception(const std::shared_ptr<platform::View>& rootView);

// The root view's "loadingView" when it answers one that is a view.
std::shared_ptr<platform::View> findLoadingView(const platform::View& rootView);

// True when the root view's subviews other than the loading view show at
// least 10 bright pixels in a 16 x 32 rendering, and whenever the test
// cannot be made (no visible loading view, empty bounds, no bitmap).
bool hasDrawnContent(const std::shared_ptr<platform::View>& loadingView, const platform::View& rootView);

}  // namespace tessaly::BootSplashHide

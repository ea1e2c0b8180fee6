#pragma once
// Reports the course of a whole-app launch to the host's launch-health
// class, by name: launched in the background, that launch reaching the
// foreground, and the launch becoming healthy (React Native showed content,
// or the app became active, went to the background or is terminating,
// whichever comes first). The observers live on the default notification
// center, on the main operation queue, and are all removed once healthy.
// Main thread only.
#include "platform/dispatch/ThreadRestriction.h"

namespace tessaly::LaunchHealth {

enum class LaunchedIn { Foreground, Background };

// Once per launch, after React Native has been started. A second launch
// first removes the observers of the one before.
MAIN_THREAD_ONLY void startLaunchHealth(LaunchedIn launchedIn);

// The observers' work; exposed for the launch's own use.
MAIN_THREAD_ONLY void foregroundReached();
MAIN_THREAD_ONLY void markHealthy();

}  // namespace tessaly::LaunchHealth

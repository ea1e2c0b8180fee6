/*
 * Reports a launch's course by sending the launch-health class its class methods by name.
 * Notification observers trigger the reports, and each report runs on the main thread. Being
 * marked healthy removes every observer, and the foreground report happens at most once per held
 * observer.
 */
#include "TessalyRN/LaunchHealth.h"

#include <optional>
#include <vector>

#include "TessalyRN/Log.h"
#include "TessalyRN/RuntimeLookup.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactnative/ReactNotifications.h"
#include "platform/uikit/UIKitNotifications.h"

namespace tessaly::LaunchHealth {
namespace {

using platform::NotificationCenter;
using platform::Subscription;

// Touched on the main thread only.
std::vector<Subscription> healthObservers;
// Kept apart from healthObservers so it can be cancelled alone once foreground is reached while
// the health observers stay.
Subscription foregroundObserver;

// No object filter: notifications from any sender count.
Subscription observeOnMain(const char* name, void (*work)()) {
  return NotificationCenter::defaultCenter().observe(name, nullptr, platform::DeliveryQueue::MainQueue,
                                                     [work](const platform::Notification&) {
                                                       platform::assertMainThread();
                                                       work();
                                                     });
}

// A host that forwards the launch by hand may launch twice: the earlier
// launch's observers go before the new ones come, or each would report.
void removeObservers() {
  healthObservers.clear();
  foregroundObserver.cancel();
}

}  // namespace

void startLaunchHealth(LaunchedIn launchedIn) {
  CHECK_ON_MAIN_THREAD();
  removeObservers();
  // Only a background launch reports that fact and waits for the foreground.
  if (launchedIn == LaunchedIn::Background) {
    RuntimeLookup::callClassMethod(vendor::kLaunchHealthClass, vendor::kLaunchedInBackground);
    foregroundObserver = observeOnMain(platform::kSceneWillEnterForegroundNotification, foregroundReached);
  }
  for (const char* name :
       {platform::kReactContentDidAppearNotification, platform::kApplicationDidBecomeActiveNotification,
        platform::kApplicationDidEnterBackgroundNotification, platform::kApplicationWillTerminateNotification}) {
    // Whichever of these four arrives first marks the launch healthy.
    healthObservers.push_back(observeOnMain(name, markHealthy));
  }
}

void foregroundReached() {
  CHECK_ON_MAIN_THREAD();
  // Reports only while the foreground observer is held, and cancels it before reporting.
  if (!foregroundObserver) return;
  foregroundObserver.cancel();
  log("launch in the foreground");
  RuntimeLookup::callClassMethod(vendor::kLaunchHealthClass, vendor::kLaunchedInForeground);
}

void markHealthy() {
  CHECK_ON_MAIN_THREAD();
  // Observers go first, so later notifications do not report again and a background launch that
  // became healthy reports no foreground afterwards.
  removeObservers();
  RuntimeLookup::callClassMethod(vendor::kLaunchHealthClass, vendor::kBecameHealthy);
}

}  // namespace tessaly::LaunchHealth

/*
 * Drives the app delegate through launches and lifecycle events and checks which launch-health
 * reports reach a recording host class. Each test registers the recording class, or leaves it out
 * to see the missing-class log lines. It then launches through SystemEvents or by calling
 * didFinishLaunching directly, and calls env_.settle() so queued main-queue deliveries run before
 * reports() filters the shared trace. The expectations require becameHealthy once per launch, a
 * foreground report only when a scene enters the foreground after a background launch, and
 * launchHealthOnlyObserverCount back at zero once reporting ends.
 */
#include <gtest/gtest.h>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "TessalyRN/VendorClasses.h"
#include <algorithm>
#include <thread>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/reactnative/ReactNotifications.h"
#include "platform/reactnative/RootView.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::LaunchPlacement;
using platform::SystemEvents;
using Lines = std::vector<std::string>;

class LaunchHealthTest : public ::testing::Test {
protected:
  // The bundle file has to exist before the delegate is installed so the launch can find
  // main.jsbundle; ASSERT_TRUE ends the test early if the installed delegate is not a
  // TessalyRNAppDelegate.
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    delegate_ = std::dynamic_pointer_cast<TessalyRNAppDelegate>(SystemEvents::installDelegate(kAppDelegateClassName));
    ASSERT_TRUE(delegate_);
  }

  // Makes the four listed launch-health selectors append their calls to trace_; a test that skips
  // this call sees "missing class" log lines in their place.
  void registerHealthClass() {
    testing::registerRecordingClass(vendor::kLaunchHealthClass,
                                    {vendor::kLaunchStarted, vendor::kLaunchedInBackground,
                                     vendor::kLaunchedInForeground, vendor::kBecameHealthy},
                                    trace_);
  }

  // Reports and the framework's own lines, without the launch's other steps.
  Lines reports() const {
    Lines out;
    // rfind with position 0 is a starts-with test, so any TessalyRNLaunchHealth selector passes
    // along with the two framework log lines kept here.
    for (const auto& line : trace_.lines) {
      if (line.rfind("TessalyRNLaunchHealth.", 0) == 0 || line == "log [TessalyRN] launch in the foreground" ||
          line == "log [TessalyRN] missing class TessalyRNLaunchHealth") {
        out.push_back(line);
      }
    }
    return out;
  }

  // The launch as a host that forwards it by hand would make it.
  void launchInState(platform::ApplicationState state) {
    // Setting the state first lets the delegate see a background or inactive application without
    // going through SystemEvents::launch, which picks the state from its placement.
    platform::Application::shared().setState(state);
    delegate_->didFinishLaunching(platform::Application::shared(), std::nullopt);
  }

  std::size_t count(const std::string& line) const {
    // Counts exact matches over the whole trace, not over the filtered reports().
    return static_cast<std::size_t>(std::count(trace_.lines.begin(), trace_.lines.end(), line));
  }

  std::shared_ptr<platform::RootView> rootView() const {
    // Follows window, root view controller and view in turn; the cast gives null if the launch
    // installed some other view type.
    return std::dynamic_pointer_cast<platform::RootView>(delegate_->window()->rootViewController()->view());
  }

  // Members are built in declaration order, so trace_ exists before platformTrace_ is handed a
  // reference to it.
  platform::testing::TestEnvironment env_;
  testing::Trace trace_;
  testing::PlatformTrace platformTrace_{trace_};
  std::shared_ptr<TessalyRNAppDelegate> delegate_;
};

// After becameHealthy, a full resign, background, foreground, active and terminate cycle must add
// no report.
TEST_F(LaunchHealthTest, foregroundLaunchBecomesHealthyOnceWhenActive) {
  registerHealthClass();
  SystemEvents::launch(std::nullopt, LaunchPlacement::Foreground);
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted"}));  // delivery waits for the main queue
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
  // Zero here means the launch removed its own observers as soon as it became healthy.
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);

  SystemEvents::resignActive();
  SystemEvents::enterBackground();
  SystemEvents::enterForeground();
  SystemEvents::becomeActive();
  SystemEvents::terminate();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
}

// Content appearing and the app becoming active are both queued before one settle, yet only one
// becameHealthy comes out, and the later background entry adds nothing.
TEST_F(LaunchHealthTest, healthNotificationsQueuedTogetherReportOnce) {
  registerHealthClass();
  delegate_->didFinishLaunching(platform::Application::shared(), std::nullopt);
  rootView()->contentDidAppear();
  SystemEvents::becomeActive();
  SystemEvents::enterBackground();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
}

// A background launch reports launchedInBackground at once; the foreground entry later adds the
// framework log line and launchedInForeground before becameHealthy.
TEST_F(LaunchHealthTest, backgroundLaunchReportsTheForegroundThenHealth) {
  registerHealthClass();
  SystemEvents::launch(std::nullopt, LaunchPlacement::Background);
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.launchedInBackground"}));

  SystemEvents::enterForeground();
  env_.settle();
  SystemEvents::enterForeground();  // a second entry reports nothing
  SystemEvents::becomeActive();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.launchedInBackground",
                              "log [TessalyRN] launch in the foreground", "TessalyRNLaunchHealth.launchedInForeground",
                              "TessalyRNLaunchHealth.becameHealthy"}));
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);
}

// Content that appears while still in the background makes the launch healthy first, so the later
// foreground entry produces neither the foreground log line nor launchedInForeground.
TEST_F(LaunchHealthTest, backgroundLaunchWithContentInTheBackgroundNeverReportsTheForeground) {
  registerHealthClass();
  SystemEvents::launch(std::nullopt, LaunchPlacement::Background);
  rootView()->contentDidAppear();
  env_.settle();
  SystemEvents::enterForeground();
  SystemEvents::becomeActive();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.launchedInBackground",
                              "TessalyRNLaunchHealth.becameHealthy"}));
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);  // the foreground observer too
}

// Posting only the application-level will-enter-foreground notification reports nothing more; the
// scene-level one is what yields the foreground report.
TEST_F(LaunchHealthTest, onlyTheSceneEnteringTheForegroundCounts) {
  registerHealthClass();
  launchInState(platform::ApplicationState::Background);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationWillEnterForegroundNotification);
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.launchedInBackground"}));
  center.post(platform::kSceneWillEnterForegroundNotification);
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.launchedInBackground",
                              "log [TessalyRN] launch in the foreground",
                              "TessalyRNLaunchHealth.launchedInForeground"}));
}

// Each case launches twice without settling in between; the observer count after settling shows
// the second launch replaced the first's observers instead of adding to them.
TEST_F(LaunchHealthTest, aSecondLaunchReplacesTheFirstLaunchsObservers) {
  struct Case {
    const char* name;
    platform::ApplicationState state;
    std::size_t observers;
    std::size_t foregroundReports;
  };
  // Counted without the did-become-active observer, which others share.
  const Case cases[] = {{"foreground", platform::ApplicationState::Inactive, 3, 0},
                        {"background", platform::ApplicationState::Background, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the trace keeps each case's counts its own; the class is registered again for the
    // same reason.
    trace_.lines.clear();
    registerHealthClass();
    launchInState(c.state);
    launchInState(c.state);
    env_.settle();
    EXPECT_EQ(testing::launchHealthOnlyObserverCount(), c.observers);
    // The background case must enter the foreground before becoming active, or
    // launchedInForeground would never be reported.
    if (c.state == platform::ApplicationState::Background) SystemEvents::enterForeground();
    SystemEvents::becomeActive();
    env_.settle();
    EXPECT_EQ(count("TessalyRNLaunchHealth.becameHealthy"), 1u);
    // Three extra lifecycle cycles check that no observer outlived becameHealthy.
    for (int cycle = 0; cycle < 3; ++cycle) {
      SystemEvents::resignActive();
      SystemEvents::enterBackground();
      SystemEvents::enterForeground();
      SystemEvents::becomeActive();
      env_.settle();
    }
    // One launchStarted per didFinishLaunching call, but still only one becameHealthy for both
    // launches.
    EXPECT_EQ(count("TessalyRNLaunchHealth.launchStarted"), 2u);
    EXPECT_EQ(count("TessalyRNLaunchHealth.becameHealthy"), 1u);
    EXPECT_EQ(count("TessalyRNLaunchHealth.launchedInForeground"), c.foregroundReports);
    EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);
  }
}

using LaunchHealthDeathTest = LaunchHealthTest;

TEST_F(LaunchHealthDeathTest, everyObserverAssertsTheMainThread) {
  // Threadsafe style re-runs the test binary for each death check, which is needed because the
  // check starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* notification;
    platform::ApplicationState state;
  };
  const Case cases[] = {
      {platform::kReactContentDidAppearNotification, platform::ApplicationState::Inactive},
      {platform::kApplicationDidBecomeActiveNotification, platform::ApplicationState::Inactive},
      {platform::kApplicationDidEnterBackgroundNotification, platform::ApplicationState::Inactive},
      {platform::kApplicationWillTerminateNotification, platform::ApplicationState::Inactive},
      {platform::kSceneWillEnterForegroundNotification, platform::ApplicationState::Background},
  };
  registerHealthClass();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notification);
    // Each case launches and settles so the observers are in place, then queues a block that
    // rebinds the main thread to a short-lived thread ahead of the notification, so the observer's
    // delivery runs off the main thread and must stop.
    EXPECT_DEATH(
        {
          launchInState(c.state);
          env_.settle();
          // The main thread moves away before the delivery runs, so the
          // observer's block runs off it.
          platform::MainQueue::shared().post(
              [] { std::thread([] { platform::MainThread::bindToCurrentThread(); }).join(); });
          platform::NotificationCenter::defaultCenter().post(c.notification);
          platform::MainQueue::shared().runUntilIdle();
        },
        "Fatal error: must run on the main thread");
  }
}

// Without registerHealthClass each of the four reports (launchStarted, launchedInBackground,
// launchedInForeground, becameHealthy) turns into a missing-class line, with the framework's
// foreground log line between the second and third.
TEST_F(LaunchHealthTest, withoutTheHostClassEveryReportIsAMissingClassLine) {
  SystemEvents::launch(std::nullopt, LaunchPlacement::Background);
  SystemEvents::enterForeground();
  SystemEvents::becomeActive();
  env_.settle();
  const std::string missing = "log [TessalyRN] missing class TessalyRNLaunchHealth";
  EXPECT_EQ(reports(), (Lines{missing, missing, "log [TessalyRN] launch in the foreground", missing, missing}));
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);
}

}  // namespace
}  // namespace tessaly

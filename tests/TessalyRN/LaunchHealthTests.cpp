#include <gtest/gtest.h>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/reactnative/RootView.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/SystemEvents.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::LaunchPlacement;
using platform::SystemEvents;
using Lines = std::vector<std::string>;

class LaunchHealthTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    delegate_ = std::dynamic_pointer_cast<TessalyRNAppDelegate>(SystemEvents::installDelegate(kAppDelegateClassName));
    ASSERT_TRUE(delegate_);
  }

  void registerHealthClass() {
    testing::registerRecordingClass(vendor::kLaunchHealthClass,
                                    {vendor::kLaunchStarted, vendor::kLaunchedInBackground,
                                     vendor::kLaunchedInForeground, vendor::kBecameHealthy},
                                    trace_);
  }

  // Reports and the framework's own lines, without the launch's other steps.
  Lines reports() const {
    Lines out;
    for (const auto& line : trace_.lines) {
      if (line.rfind("TessalyRNLaunchHealth.", 0) == 0 || line == "log [TessalyRN] launch in the foreground" ||
          line == "log [TessalyRN] missing class TessalyRNLaunchHealth") {
        out.push_back(line);
      }
    }
    return out;
  }

  std::shared_ptr<platform::RootView> rootView() const {
    return std::dynamic_pointer_cast<platform::RootView>(delegate_->window()->rootViewController()->view());
  }

  platform::testing::TestEnvironment env_;
  testing::Trace trace_;
  testing::PlatformTrace platformTrace_{trace_};
  std::shared_ptr<TessalyRNAppDelegate> delegate_;
};

TEST_F(LaunchHealthTest, foregroundLaunchBecomesHealthyOnceWhenActive) {
  registerHealthClass();
  SystemEvents::launch(std::nullopt, LaunchPlacement::Foreground);
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted"}));  // delivery waits for the main queue
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
  EXPECT_EQ(testing::launchHealthOnlyObserverCount(), 0u);

  SystemEvents::resignActive();
  SystemEvents::enterBackground();
  SystemEvents::enterForeground();
  SystemEvents::becomeActive();
  SystemEvents::terminate();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
}

TEST_F(LaunchHealthTest, healthNotificationsQueuedTogetherReportOnce) {
  registerHealthClass();
  delegate_->didFinishLaunching(platform::Application::shared(), std::nullopt);
  rootView()->contentDidAppear();
  SystemEvents::becomeActive();
  SystemEvents::enterBackground();
  env_.settle();
  EXPECT_EQ(reports(), (Lines{"TessalyRNLaunchHealth.launchStarted", "TessalyRNLaunchHealth.becameHealthy"}));
}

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
}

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

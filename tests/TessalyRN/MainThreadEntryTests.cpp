/*
 * Calls each entry point meant for the main thread from a spawned worker and expects a fatal error
 * that names that entry. onWorker blocks until the worker's body has run, so the stop happens
 * inside the EXPECT_DEATH statement.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ActivityController/BackgroundExecution.h"
#include "TessalyRN/BootSplashHide.h"
#include "TessalyRN/ExpoBrownfieldAppDelegate.h"
#include "TessalyRN/ReactNativeHostManager.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/Executor.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/vendors/BootSplashComponent.h"
#include "platform/vendors/IterableClient.h"
#include "services/NativeOrientation/NativeOrientationDelegate.h"

namespace tessaly {
namespace {

// Blocks until the spawned task has run body and set done, so the caller waits for whatever the
// worker triggers.
void onWorker(const std::function<void()>& body) {
  platform::AsyncValue<bool> done;
  platform::spawnTask([body, done] {
    body();
    done.set(true);
  });
  done.wait();
}

class MainThreadEntryDeathTest : public ::testing::Test {
protected:
  // Threadsafe death tests re-run the binary, which these cases need because each one starts a
  // worker.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  platform::testing::TestEnvironment env_;
};

// Entries whose headers keep them to the main thread, called from a worker:
// each stops with its own name before it touches anything.
TEST_F(MainThreadEntryDeathTest, entriesKeptToTheMainThreadStopOnAWorkerWithTheirName) {
  // These objects are made on the main thread before any case, so only the call under test runs on
  // the worker.
  auto appDelegate = std::make_shared<ExpoBrownfieldAppDelegate>();
  auto hostManager = std::make_shared<ReactNativeHostManager>();
  auto orientation = std::make_shared<NativeOrientationDelegate>();
  struct Case {
    const char* entry;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"ExpoBrownfieldAppDelegate::didBecomeActive",
       [appDelegate] { appDelegate->didBecomeActive(platform::Application::shared()); }},
      {"ReactNativeHostManager::initialize", [hostManager] { hostManager->initialize(); }},
      {"BootSplashHide::installHideInterception", [] { BootSplashHide::installHideInterception(nullptr); }},
      {"BackgroundExecution::begin", [] { BackgroundExecution::begin(nullptr); }},
      {"IterableClient::registerDeviceToken", [] { platform::IterableClient::registerDeviceToken({1, 2}); }},
      {"BootSplashComponent::shownView", [] { platform::BootSplashComponent::shownView(); }},
      {"NativeOrientationDelegate::supportedInterfaceOrientations",
       [orientation] { orientation->supportedInterfaceOrientations(platform::Application::shared(), nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The expected text is built from each case's entry name; EXPECT_DEATH reads it as a regex,
    // and these names hold no regex special characters.
    EXPECT_DEATH(onWorker(c.call), std::string("Fatal error: ") + c.entry +
                                       " is for the main thread only, called from another thread");
  }
}

}  // namespace
}  // namespace tessaly

/*
 * Tests for the thread checks. One test checks how detail::entryName turns a full function
 * signature into the short "Class::function" name that the fatal messages use. Death tests then
 * check three things: a main-thread-only entry stops with its name when called from a worker, a
 * SequenceChecker passes only inside its serial queue's own tasks, and CHECK_OFF_MAIN_THREAD stops
 * on the main thread. onWorker lets a test body run a statement on another thread while the main
 * thread blocks on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/modulehost/AppDelegateSubscriberManager.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/View.h"

namespace platform {
namespace {

// Blocks until the spawned task has run body and set done. In a death test, a fatal check inside
// body ends the child process before done is ever set.
void onWorker(const std::function<void()>& body) {
  AsyncValue<bool> done;
  spawnTask([body, done] {
    body();
    done.set(true);
  });
  done.wait();
}

// The short name is the last two qualified parts before the parameter list. A "::" inside a
// template return type such as std::shared_ptr<platform::RootView> must not count. A nested
// namespace is dropped ("platform::swiftui::HostingController::loadView" gives
// "HostingController::loadView"), and a free function keeps its bare name ("shutDownPlatform").
TEST(ThreadCheckerTest, theEntryIsNamedByItsClassAndFunction) {
  struct Case {
    const char* signature;
    const char* name;
  };
  const Case cases[] = {
      {"void platform::View::setFrame(platform::Rect)", "View::setFrame"},
      {"std::shared_ptr<platform::RootView> platform::RootViewFactory::viewWithModuleName(const string&)",
       "RootViewFactory::viewWithModuleName"},
      {"const std::vector<std::shared_ptr<platform::View> >& platform::View::subviews() const", "View::subviews"},
      {"static bool platform::AppDelegateSubscriberManager::openURL(platform::Application&, const URL&)",
       "AppDelegateSubscriberManager::openURL"},
      {"std::size_t platform::shutDownPlatform(std::chrono::milliseconds)", "shutDownPlatform"},
      {"void platform::swiftui::HostingController::loadView()", "HostingController::loadView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(detail::entryName(c.signature), c.name);
  }
}

class ThreadCheckerDeathTest : public ::testing::Test {
protected:
  // The "threadsafe" style re-runs the test binary for each death statement instead of forking a
  // process that may already hold worker threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  testing::TestEnvironment env_;
};

TEST_F(ThreadCheckerDeathTest, aMainThreadEntryStopsOnAnotherThreadWithItsName) {
  auto view = View::make();
  view->setFrame({0, 0, 1, 1});  // the main thread passes
  // EXPECT_DEATH matches this text as a regex against the child's stderr. The name in it is the
  // one entryName derives from the signature.
  EXPECT_DEATH(onWorker([view] { view->setFrame({0, 0, 2, 2}); }),
               "Fatal error: View::setFrame is for the main thread only, called from another thread");
  // A static entry is checked the same way. Only a leading part of the message is matched.
  EXPECT_DEATH(onWorker([] { AppDelegateSubscriberManager::didBecomeActive(Application::shared()); }),
               "AppDelegateSubscriberManager::didBecomeActive is for the main thread only");
}

TEST_F(ThreadCheckerDeathTest, aSequenceCheckerPassesOnlyInItsQueuesOwnTasks) {
  auto queue = SerialQueue::make("com.tessaly.checked");
  // The checker is bound to this queue, and its messages name the queue's label.
  const SequenceChecker checker(*queue);
  bool passed = false;
  // sync runs the block as one of the queue's tasks while the caller waits, so the check passes
  // and isCurrent reports true.
  queue->sync([&] {
    CHECK_ON_SEQUENCE(checker);
    passed = checker.isCurrent();
  });
  EXPECT_TRUE(passed);
  EXPECT_DEATH(CHECK_ON_SEQUENCE(checker), "is for com.tessaly.checked only, called from elsewhere");
  EXPECT_DEATH(onWorker([&] { CHECK_ON_SEQUENCE(checker); }), "com.tessaly.checked only");
}

// This is the reverse rule: the check passes on a worker and is fatal on the thread the test body
// runs on.
TEST_F(ThreadCheckerDeathTest, anEntryKeptOffTheMainThreadStopsThere) {
  onWorker([] { CHECK_OFF_MAIN_THREAD(); });
  EXPECT_DEATH(CHECK_OFF_MAIN_THREAD(), "must not be called from the main thread");
}

}  // namespace
}  // namespace platform

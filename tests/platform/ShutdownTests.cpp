#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Shutdown.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// ThreadSanitizer starts a thread of its own with the first new thread: the
// counts begin after one thread has come and gone.
std::size_t threadsBeforeAny() {
  std::thread([] {}).join();
  return threadsOfThisProcess();
}

class ShutdownTest : public ::testing::Test {
protected:
  testing::TestEnvironment env_;
};

TEST_F(ShutdownTest, stopsAndJoinsEveryWorkerThatTheExecutorStarted) {
  const std::size_t before = threadsBeforeAny();
  // Four tasks that wait for each other need four workers at once.
  constexpr int kWorkers = 4;
  AsyncValue<bool> release;
  std::vector<AsyncValue<bool>> started(kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    spawnTask([release, ready = started[i]] {
      ready.set(true);
      release.wait();
    });
  }
  spawnTask([started, release] {
    for (const auto& ready : started) ready.wait();
    release.set(true);
  });
  env_.settle();
  EXPECT_GE(threadsOfThisProcess(), before + kWorkers);

  EXPECT_EQ(shutDownPlatform(), 0u);
  EXPECT_EQ(threadsOfThisProcess(), before);

  // The executor starts workers again for the next task.
  AsyncValue<int> answer;
  spawnTask([answer] { answer.set(42); });
  env_.settle();
  EXPECT_EQ(answer.wait(), 42);
}

TEST_F(ShutdownTest, aWorkerStillBusyAtTheBoundIsCountedAndStaysOwned) {
  std::promise<void> release;
  auto released = release.get_future().share();
  AsyncValue<bool> running;
  spawnTask([released, running] {
    running.set(true);
    released.wait();  // not a tracked wait: the task counts as running
  });
  running.wait();
  EXPECT_EQ(shutDownPlatform(50ms), 1u);
  release.set_value();
  env_.settle();
  EXPECT_EQ(shutDownPlatform(), 0u);
}

TEST_F(ShutdownTest, ownersStopInTheOrderTheyJoinedUntilTheirStepGoes) {
  std::vector<std::string> stopped;
  ShutdownStep first([&] { stopped.push_back("first"); });
  auto second = std::make_unique<ShutdownStep>([&] { stopped.push_back("second"); });
  ShutdownStep third([&] { stopped.push_back("third"); });
  shutDownPlatform();
  EXPECT_EQ(stopped, (std::vector<std::string>{"first", "second", "third"}));
  second.reset();
  stopped.clear();
  shutDownPlatform();
  EXPECT_EQ(stopped, (std::vector<std::string>{"first", "third"}));
}

// Without the test environment: the real clock, whose timers a thread of
// the timer service posts.
TEST(RealClockShutdownTest, theTimersThreadIsJoinedAndTheNextTimerStartsAnother) {
  MainThread::bindToCurrentThread();
  const std::size_t before = threadsBeforeAny();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    bool fired = false;
    MainQueue::shared().postAfter(1ms, [&] { fired = true; });
    ASSERT_TRUE(runUntil([&] { return fired; }));
    EXPECT_GT(threadsOfThisProcess(), before);
    EXPECT_EQ(shutDownPlatform(), 0u);
    EXPECT_EQ(threadsOfThisProcess(), before);
  }
}

TEST(ShutdownDeathTest, isForTheMainThreadOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TestEnvironment env;
  EXPECT_DEATH(
      {
        AsyncValue<bool> done;
        spawnTask([done] {
          shutDownPlatform();
          done.set(true);
        });
        done.wait();
      },
      "shutDownPlatform is for the main thread only, called from another thread");
}

}  // namespace
}  // namespace platform

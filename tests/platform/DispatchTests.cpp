/*
 * Checks the timing and ordering rules of the dispatch layer under the test environment's clock.
 * Time conversions and timers saturate at the ends of the 64-bit range instead of wrapping. Timers
 * fire no earlier than their deadline, equal deadlines fire in posting order with the clock set to
 * the deadline, and timers posted by a firing timer run within the same advance. settle waits for
 * queued work and for work that wakes a blocked task. post never runs inline, a serial queue keeps
 * order, and timers and group notifications keep a serial queue alive after its last owner lets
 * go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/dispatch/AsyncStream.h"
#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SaturatingTime.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/locking/Mutex.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class DispatchTest : public ::testing::Test {
protected:
  testing::TestEnvironment env_;
};

TEST(ClockTest, wallTimeAndTimersSaturateAtTheEndOfTheRange) {
  // The environment starts the wall clock at INT64_MAX milliseconds, so any advance would overflow
  // without saturation.
  testing::TestEnvironment env(INT64_MAX);
  env.advanceMs(5);
  EXPECT_EQ(Clock::nowMs(), INT64_MAX);
  EXPECT_EQ(currentTimeMs(), INT64_MAX);
  bool fired = false;
  // A delay past the end of the uptime range lies at its end, not in the past.
  MainQueue::shared().postAfter(Duration::max(), [&] { fired = true; });
  env.advanceMs(1000);
  // Even 1000 ms later the timer is still pending, because its deadline was clamped to the end of
  // the range rather than wrapped into the past.
  EXPECT_FALSE(fired);
}

// The one rule for "now" in milliseconds, which the validation and the leave
// actions share: a time that is not a number counts as 1970.
TEST(ClockTest, secondsBecomeMillisecondsTruncatedTowardZeroSaturatingAndNaNIsZero) {
  struct Case {
    double seconds;
    std::int64_t ms;
  };
  // 1.2349 s is 1234.9 ms and truncates to 1234; the negative case becomes -1234, not -1235, so
  // truncation is toward zero.
  const Case cases[] = {
      {1.2349, 1234},
      {-1.2349, -1234},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, INT64_MAX},
      {std::numeric_limits<double>::infinity(), INT64_MAX},
      {-1e300, INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(millisecondsFromSeconds(c.seconds), c.ms);
  }
}

TEST(ClockTest, advancePastTheUptimeRangeStopsAtItsEnd) {
  testing::TestEnvironment env(0);
  env.advance(Duration::max() - Duration(10));
  // The first advance leaves 10 ticks of range; the second asks for 100 and stops at
  // Duration::max().
  env.advance(Duration(100));
  EXPECT_EQ(Clock::uptime(), Duration::max());
  EXPECT_GT(Clock::nowMs(), 0);
}

TEST_F(DispatchTest, timersFireAtTheirDeadlineNotBefore) {
  std::vector<std::string> fired;
  MainQueue::shared().postAfter(100ms, [&] { fired.push_back("a"); });
  env_.advance(99ms);
  EXPECT_TRUE(fired.empty());
  // The deadline is inclusive: the timer fires at exactly 100 ms.
  env_.advance(1ms);
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
}

TEST_F(DispatchTest, equalDeadlinesFireInPostingOrderAndTimeIsTheDeadline) {
  std::vector<std::string> fired;
  std::vector<std::int64_t> times;
  auto queue = SerialQueue::make("test");
  MainQueue::shared().postAfter(50ms, [&] { fired.push_back("late"); });
  // Posted after the 50 ms timer but due earlier. It leads the 20 ms pair because it was posted
  // first, even though it targets a different queue.
  queue->postAfter(20ms, [&] { fired.push_back("first"); times.push_back(Clock::nowMs()); });
  MainQueue::shared().postAfter(20ms, [&] { fired.push_back("second"); times.push_back(Clock::nowMs()); });
  const auto start = Clock::nowMs();
  env_.advance(1s);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second", "late"}));
  // Each timer sees the clock at its own deadline, not at the end of the 1 s advance.
  EXPECT_EQ(times, (std::vector<std::int64_t>{start + 20, start + 20}));
  EXPECT_EQ(Clock::nowMs(), start + 1000);
}

TEST_F(DispatchTest, postNeverRunsInlineAndSerialQueueKeepsOrder) {
  auto queue = SerialQueue::make("order");
  std::vector<int> seen;
  Mutex mutex;
  for (int i = 0; i < 50; ++i) {
    queue->post([&, i] {
      // Inside its own tasks, the queue reports itself current.
      EXPECT_TRUE(queue->isCurrent());
      MutexLock lock(mutex);
      seen.push_back(i);
    });
  }
  bool ranInline = true;
  MainQueue::shared().post([&] { ranInline = false; });
  // post only enqueues, so the task cannot run until settle pumps the main queue.
  EXPECT_TRUE(ranInline);
  env_.settle();
  EXPECT_FALSE(ranInline);
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(DispatchTest, settleWaitsForWorkThatAWaitingTaskIsWokenFor) {
  auto [stream, continuation] = AsyncStream<int>::make();
  std::atomic<int> sum{0};
  std::atomic<bool> ended{false};
  // The stream is moved into a shared_ptr so that the spawned task and this scope both hold it.
  auto shared = std::make_shared<AsyncStream<int>>(std::move(stream));
  spawnTask([&sum, &ended, shared] {
    while (auto v = shared->next()) sum += *v;
    ended = true;
  });
  env_.settle();  // the task is blocked on an empty stream: idle
  EXPECT_EQ(sum.load(), 0);
  continuation.yield(2);
  continuation.yield(3);
  // The yields wake the blocked task, and settle waits until it has consumed both values, 2 + 3 =
  // 5.
  env_.settle();
  EXPECT_EQ(sum.load(), 5);
  EXPECT_FALSE(ended.load());
  // Finishing makes next() return empty, which ends the task's loop.
  finishAllStreams();
  env_.settle();
  EXPECT_TRUE(ended.load());
  // A yield after the stream is finished returns false and delivers nothing.
  EXPECT_FALSE(continuation.yield(4));
}

TEST_F(DispatchTest, awaitingATaskResultBlocksOnlyTheAwaitingTask) {
  auto inner = runTask([] { return 41; });
  // outer blocks in inner.wait(), yet settle completes both tasks, so the wait stalls only outer.
  auto outer = runTask([inner] { return inner.wait() + 1; });
  env_.settle();
  EXPECT_EQ(outer.peek(), 42);
}

TEST_F(DispatchTest, timerScheduledFromATimerFiresWithinTheSameAdvance) {
  std::vector<std::int64_t> times;
  const auto start = Clock::nowMs();
  std::function<void()> tick = [&] {
    times.push_back(Clock::nowMs() - start);
    // Each tick schedules the next one 30 ms later, so a single 100 ms advance runs ticks at 30,
    // 60 and 90, and the third tick schedules no more.
    if (times.size() < 3) MainQueue::shared().postAfter(30ms, tick);
  };
  MainQueue::shared().postAfter(30ms, tick);
  env_.advance(100ms);
  EXPECT_EQ(times, (std::vector<std::int64_t>{30, 60, 90}));
}

TEST_F(DispatchTest, aTimerKeepsItsSerialQueueAliveAndADueTimerFiresOnSettle) {
  bool ranLater = false, ranNow = false;
  {
    auto queue = SerialQueue::make("short-lived");
    queue->postAfter(10ms, [&] { ranLater = true; });
    // A zero delay is already due, so settle runs it without any advance.
    queue->postAfter(0ms, [&] { ranNow = true; });
  }
  // The queue's last local owner is gone, and both tasks still run because their timers hold the
  // queue.
  env_.settle();
  EXPECT_TRUE(ranNow);
  EXPECT_FALSE(ranLater);
  env_.advance(10ms);
  EXPECT_TRUE(ranLater);
}

TEST_F(DispatchTest, aWaitingGroupBlockKeepsItsQueueAlive) {
  auto group = DispatchGroup::make();
  group->enter();
  bool ran = false;
  {
    auto queue = SerialQueue::make("short-lived");
    // notify keeps the queue alive while the group waits, though the local shared_ptr ends with
    // the block.
    group->notify(*queue, [&] { ran = true; });
  }
  // Leaving brings the group's count back to zero, after which settle runs the notify block on the
  // queue.
  group->leave();
  env_.settle();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform

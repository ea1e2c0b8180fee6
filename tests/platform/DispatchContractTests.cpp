/*
 * Checks the dispatch contracts that stop the process, and the lifetime rules of timers. Death
 * tests post work to the main queue, a serial queue and the executor, and expect each process to
 * abort with a given message on standard error. The other tests drive the test environment's clock
 * to show that a pending timer keeps its queue alive and that cancelling the timer releases it.
 * The fatal checks cover calls made off the main thread, unbalanced work counts, settle inside a
 * task, sync from a queue's own task, queues not owned through shared_ptr, and enum values no
 * switch case names.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/crash/PlatformException.h"
#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/WorkTracker.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/activitykit/ActivityTypes.h"
#include "platform/log/LogSink.h"
#include "platform/net/URLError.h"
#include "platform/uikit/Application.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class DispatchContractTest : public ::testing::Test {
protected:
  // Provides advance and settle, which drive the timers and queues in these tests.
  testing::TestEnvironment env_;
};

using DispatchContractDeathTest = DispatchContractTest;

// A queue kind of the test's own, to show that any queue is held by its timers.
class ListQueue final : public TaskQueue {
public:
  // Forwards each task to the main queue, so its tasks run when the main queue is pumped;
  // isCurrent is always false because nothing runs on this queue itself.
  void post(Task task) override { MainQueue::shared().post(std::move(task)); }
  std::string label() const override { return "list"; }
  bool isCurrent() const override { return false; }
};

// Posts `task` to each kind of queue, each in a process of its own, and
// expects that process to die with `message` on standard error.
void expectEveryQueueToDieOf(const Task& task, const char* message) {
  // The threadsafe style re-executes the test binary for each death check instead of only forking,
  // which matters when queues have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(Task)> post;
  };
  // Made outside the cases so the serial case's lambda can capture the shared pointer by value and
  // keep the queue alive.
  const auto serial = SerialQueue::make("throwing");
  const Case cases[] = {
      {"main queue", [](Task t) { MainQueue::shared().post(std::move(t)); }},
      {"serial queue", [serial](Task t) { serial->post(std::move(t)); }},
      {"executor", [](Task t) { spawnTask(std::move(t)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          c.post(task);
          // The unit ends while the exception unwinds, so idleness may come
          // before the abort: keep pumping until the process is gone.
          platform::runUntil([] { return false; });
        },
        message);
  }
}

// Runs on the throwing thread before the process ends: by then the task's
// unit has ended.
void reportWork(const PlatformException&) {
  // The death test matches "pending 0, counted 0" against this line, which makes both counters
  // visible in the child's standard error.
  std::fprintf(stderr, "pending %lld, counted %d\n", static_cast<long long>(WorkTracker::pending()),
               WorkTracker::isRunningCountedWork() ? 1 : 0);
}

TEST_F(DispatchContractDeathTest, aTaskUnitEndsWhenTheTaskThrows) {
  expectEveryQueueToDieOf(
      [] {
        // Installed from inside the task, so the handler is set in the child process that dies,
        // whichever queue runs the task.
        setUncaughtExceptionHandler(&reportWork);
        raisePlatformException("TaskFailure", "thrown");
      },
      "pending 0, counted 0");
}

TEST_F(DispatchContractTest, aTimerHoldsAnyKindOfQueueUntilItFires) {
  bool fired = false;
  auto queue = std::make_shared<ListQueue>();
  std::weak_ptr<ListQueue> weak = queue;
  // postAfter comes from TaskQueue; the test expects the timer it schedules to hold a reference to
  // the queue until it fires.
  queue->postAfter(10ms, [&] { fired = true; });
  TimerService::schedule(20ms, std::shared_ptr<TaskQueue>(queue), [] {});
  // With the only local owner gone, the weak pointer stays live while either timer is pending.
  queue.reset();
  EXPECT_FALSE(weak.expired());
  env_.advance(10ms);
  EXPECT_TRUE(fired);
  // After 10 ms the first timer has fired, but the 20 ms timer still holds the queue; only when it
  // fires is the queue freed.
  EXPECT_FALSE(weak.expired());
  env_.advance(10ms);
  EXPECT_TRUE(weak.expired());
}

TEST_F(DispatchContractTest, aCancelledTimerLetsItsQueueGo) {
  auto queue = SerialQueue::make("cancelled");
  std::weak_ptr<SerialQueue> weak = queue;
  // This overload takes the queue by reference, yet the timer still keeps it alive, as the weak
  // pointer shows after the reset.
  const auto id = TimerService::schedule(10ms, *queue, [] {});
  queue.reset();
  EXPECT_FALSE(weak.expired());
  // Cancelling drops the timer's hold at once, without any advance, so the queue is freed.
  TimerService::cancel(id);
  EXPECT_TRUE(weak.expired());
}

TEST_F(DispatchContractTest, theMainThreadStaysWhereItWasBoundWhenAWorkerMakesTheApplication) {
  // Creating the application on a worker thread must not rebind the main thread: the test thread
  // stays main, and main queue tasks still run on settle.
  std::thread([] { (void)Application::shared(); }).join();
  EXPECT_TRUE(MainThread::isCurrent());
  bool ran = false;
  MainQueue::shared().post([&] { ran = true; });
  env_.settle();
  EXPECT_TRUE(ran);
}

TEST_F(DispatchContractDeathTest, anExceptionEscapingATaskIsUncaughtOnEveryQueue) {
  expectEveryQueueToDieOf([] { throw std::runtime_error("task went wrong"); }, "task went wrong");
}

TEST_F(DispatchContractDeathTest, misuseStopsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> misuse;
    const char* message;
  };
  // The messages are regular expressions, so literal parentheses are escaped.
  const Case cases[] = {
      {"end without begin", [] { WorkTracker::end(); }, "Fatal error: work count below zero \\(-1\\)"},
      {"pump off the main thread", [] { std::thread([] { MainQueue::shared().runUntilIdle(); }).join(); },
       "Fatal error: MainQueue::runUntilIdle is for the main thread only"},
      {"run one off the main thread", [] { std::thread([] { MainQueue::shared().runOne(); }).join(); },
       "Fatal error: MainQueue::runOne is for the main thread only"},
      {"settle off the main thread", [] { std::thread([] { platform::settle(); }).join(); },
       "Fatal error: settle\\(\\) is for the main thread only"},
      {"advance off the main thread", [] { std::thread([] { platform::advance(1ms); }).join(); },
       "Fatal error: advance\\(\\) is for the main thread only"},
      {"run until off the main thread", [] { std::thread([] { platform::runUntil([] { return true; }); }).join(); },
       "Fatal error: runUntil\\(\\) is for the main thread only"},
      {"settle inside a task",
       [] {
         // settle pumps the queues itself, so calling it from a task that a pump is running is
         // refused.
         MainQueue::shared().post([] { platform::settle(); });
         MainQueue::shared().runUntilIdle();
       },
       "Fatal error: settle\\(\\) called from inside a queued task"},
      {"sync from the queue itself",
       [] {
         auto queue = SerialQueue::make("self");
         // The task captures queue so it lives until the task runs; a sync issued from the queue's
         // own task would wait on that same queue.
         queue->post([queue] { queue->sync([] {}); });
         platform::settle();
       },
       "Fatal error: SerialQueue::sync called from its own queue self"},
      {"a queue that is not shared-owned",
       [] {
         // A stack object cannot be held by a timer, so postAfter stops the process and names the
         // queue by its label, "list".
         ListQueue onTheStack;
         onTheStack.postAfter(1ms, [] {});
       },
       "Fatal error: queue list is not shared-owned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.misuse(), c.message);
  }
}

// A value that no case of an exhaustive switch names stops, and says where
// and which, instead of passing for one of the values.
TEST_F(DispatchContractDeathTest, aValueNoCaseNamesStopsWithItsNameAndValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> use;
    const char* message;
  };
  // Each value lies outside the enum's named cases. The message names the function doing the
  // switch, which for makeURLError is describe, and prints the raw integer.
  const Case cases[] = {
      {"log sink", [] { logSinkName(static_cast<LogSinkKind>(7)); },
       "Fatal error: logSinkName: no case for the value 7"},
      {"activity state", [] { activityStateName(static_cast<ActivityLifecycleState>(-2)); },
       "Fatal error: activityStateName: no case for the value -2"},
      {"URL error", [] { makeURLError(static_cast<URLErrorCode>(1)); }, "Fatal error: describe: no case for the value 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.use(), c.message);
  }
}

}  // namespace
}  // namespace platform

/*
 * Implements TestEnvironment's setup, shutdown and bounded waits, each marked with a WaitingFor so
 * that a hang is reported under the name of its wait.
 */
#include "platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include "platform/dispatch/AsyncStream.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Idle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Shutdown.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/WaitingFor.h"

namespace platform::testing {

TestEnvironment::TestEnvironment(std::int64_t startMs) {
  MainThread::bindToCurrentThread();
  Clock::installManual(startMs);
  sandbox_ = Sandbox::makeTemporaryRoot();
  Sandbox::setRoot(sandbox_);
}

TestEnvironment::~TestEnvironment() {
  const WaitingFor waiting("the test environment's shutdown");
  finishAllStreams();
  // The result is ignored: shutDownPlatform below still runs and reports any task that did not
  // finish.
  platform::settle(kTestSettleBound);
  // No transfer outlives the test's sandbox (the transfer service is a step
  // of the shutdown), and a task still running now is stuck.
  if (const std::size_t stillRunning = shutDownPlatform()) {
    ADD_FAILURE() << stillRunning << " executor worker(s) still running a task at shutdown";
  }
  std::error_code ec;
  // Removal errors are ignored so that destruction never throws.
  std::filesystem::remove_all(sandbox_, ec);
}

void TestEnvironment::settle() {
  const WaitingFor waiting("TestEnvironment::settle");
  // ASSERT_TRUE returns only from this function; a caller that must stop after a failed wait
  // checks HasFatalFailure() itself.
  ASSERT_TRUE(platform::settle(kTestSettleBound)) << "work did not settle";
}

void TestEnvironment::advance(std::chrono::nanoseconds by) {
  const WaitingFor waiting("TestEnvironment::advance");
  ASSERT_TRUE(platform::advance(by, kTestSettleBound)) << "work did not settle while advancing time";
}

void TestEnvironment::runUntil(const std::function<bool()>& condition) {
  const WaitingFor waiting("TestEnvironment::runUntil");
  ASSERT_TRUE(platform::runUntil(condition, kTestSettleBound)) << "condition not reached";
}

}  // namespace platform::testing

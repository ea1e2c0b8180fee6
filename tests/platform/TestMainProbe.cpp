// A test executable for the test main's own tests: tests that pass, fail,
// crash, skip and hang (one inside a named wait of the test support), and
// two that each need a process of their own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/testing/WaitingFor.h"

namespace {

int testsInThisProcess = 0;

TEST(Probe, firstInItsProcess) {
  std::puts("the passing test's own output");
  EXPECT_EQ(++testsInThisProcess, 1);
}

TEST(Probe, secondInItsProcess) { EXPECT_EQ(++testsInThisProcess, 1); }

TEST(Probe, fails) {
  std::puts("the failing test's own output");
  ADD_FAILURE() << "the probe fails";
}

TEST(Probe, crashes) {
  const rlimit noCoreFile{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCoreFile);
  std::puts("the crashing test's own output");
  std::fflush(stdout);
  std::abort();
}

TEST(Probe, skips) { GTEST_SKIP() << "the probe skips"; }

TEST(Probe, DISABLED_hangs) {
  while (true) ::pause();
}

TEST(Probe, DISABLED_hangsInANamedWait) {
  const platform::testing::WaitingFor waiting("the probe's wait");
  while (true) ::pause();
}

}  // namespace

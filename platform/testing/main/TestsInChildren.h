#pragma once
// Runs the selected tests of this executable each in a child process of its
// own (the executable again, filtered to that one test), a few at a time,
// and reports them as GoogleTest does: one block per test, its output shown
// when it fails, a summary, then "N passed, N failed". The platform's state
// is process-wide, so one process holds one test, as under ctest.
//
// Of GoogleTest's flags, --gtest_repeat repeats the whole selection,
// --gtest_shuffle (with --gtest_random_seed) shuffles the order the children
// start in, --gtest_fail_fast starts no test after a failure, --gtest_brief,
// --gtest_print_time and --gtest_color shape this report (the last two reach
// the children too, where they change nothing they show); --gtest_output
// needs a directory, where each test writes its own report. The rest
// (--gtest_also_run_disabled_tests, --gtest_break_on_failure, ...) go to every
// child.
#include <chrono>
#include <string>
#include <vector>

namespace testing {
class TestInfo;
}

namespace platform::testing {

// How a child tells its parent what its one test did, besides 0 (passed) and
// 1 (failed).
inline constexpr int kChildSkippedExit = 77;
inline constexpr int kChildRanNoTestExit = 78;

struct ChildRunSettings {
  std::vector<std::string> arguments;    // argv[0] and what every child gets
  std::vector<std::string> environment;  // "NAME=value" each
  std::string reportFormat;              // "xml" or "json" when each test writes a report
  std::string reportDirectory;           // ends in '/'
  int jobs = 1;
  std::chrono::seconds timeout{120};
};

// Returns the executable's exit status: 1 when any test failed.
int runTestsInChildren(const std::vector<const ::testing::TestInfo*>& tests, const ChildRunSettings& settings);

}  // namespace platform::testing

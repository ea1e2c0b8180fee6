// The test main, through a probe executable: several selected tests run each
// in a process of its own and are reported as GoogleTest does; one selected
// test runs in the process itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Output of one probe run, with standard error merged in, and its exit code; -1 means the probe
// could not be started or did not exit normally.
struct ProbeRun {
  std::string output;
  int exitStatus = -1;
};

ProbeRun runProbe(const std::string& arguments) {
  // The probe path comes from TEST_MAIN_PROBE, and 2>&1 makes the shell merge stderr into the
  // pipe, so the checks see both streams in order.
  const std::string command = std::string(TEST_MAIN_PROBE) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // When popen fails, the run keeps empty output and exit status -1.
  if (pipe == nullptr) return {};
  ProbeRun run;
  char buffer[4096];
  // Reads in 4096-byte chunks until fread returns 0 at the end of the output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A probe ended by a signal gives -1 rather than a signal number.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// One test's block, from its RUN line to the end of its result line.
std::string blockOf(const std::string& output, const std::string& test) {
  // The RUN line must end right after the name, so a longer test name that starts with the same
  // text does not match.
  const std::size_t start = output.find("[ RUN      ] " + test + "\n");
  if (start == std::string::npos) return "";
  // Searches from the end of the RUN line for the first later text with "] " and the name, which
  // is the test's OK, FAILED or SKIPPED line.
  const std::size_t result = output.find("] " + test, output.find('\n', start));
  // The block ends just before the newline of that result line.
  return output.substr(start, output.find('\n', result) - start);
}

TEST(TestMainTest, severalTestsRunEachInAProcessOfItsOwnAndEachFailureIsNamed) {
  // With no arguments every enabled probe test runs; the DISABLED_ ones are left out.
  const ProbeRun run = runProbe("");
  SCOPED_TRACE(run.output);
  // Exit status 1, because fails and crashes both fail.
  EXPECT_EQ(run.exitStatus, 1);

  const std::string fails = blockOf(run.output, "Probe.fails");
  EXPECT_THAT(fails, HasSubstr("the failing test's own output\n"));
  EXPECT_THAT(fails, HasSubstr("Failure\nFailed\nthe probe fails\n"));
  EXPECT_THAT(fails, HasSubstr("\n[  FAILED  ] Probe.fails ("));
  const std::string crashes = blockOf(run.output, "Probe.crashes");
  EXPECT_THAT(crashes, HasSubstr("the crashing test's own output\n"));
  EXPECT_THAT(crashes, HasSubstr("\n[  FAILED  ] Probe.crashes, killed by signal 6 (SIGABRT, Aborted) ("));
  EXPECT_THAT(blockOf(run.output, "Probe.skips"), HasSubstr("the probe skips\n[  SKIPPED ] Probe.skips ("));
  for (const char* test : {"Probe.firstInItsProcess", "Probe.secondInItsProcess"}) {
    EXPECT_THAT(blockOf(run.output, test), HasSubstr(std::string("\n[       OK ] ") + test + " ("));
  }
  for (const char* test : {"Probe.fails", "Probe.crashes", "Probe.skips", "Probe.firstInItsProcess"}) {
    // A second RUN line inside one block would mean two tests wrote into one block, so each of
    // these tests is expected to be alone in its output.
    EXPECT_THAT(blockOf(run.output, test), Not(HasSubstr("\n[ RUN"))) << test << " shares its block";
  }
  // The output a passing test prints is not shown.
  EXPECT_THAT(run.output, Not(HasSubstr("the passing test's own output")));
  EXPECT_THAT(run.output, Not(HasSubstr("Probe.DISABLED_hangs")));

  EXPECT_THAT(run.output, HasSubstr("[  FAILED  ] 2 tests, listed below:\n"
                                    "[  FAILED  ] Probe.crashes, killed by signal 6 (SIGABRT, Aborted)\n"
                                    "[  FAILED  ] Probe.fails\n"));
  // The summary counts are firstInItsProcess and secondInItsProcess passed, fails and crashes
  // failed, and skips skipped: 2, 2 and 1.
  EXPECT_THAT(run.output, EndsWith("\n 2 FAILED TESTS\n2 passed, 2 failed, 1 skipped\n"));
}

TEST(TestMainTest, selectionsAndFlags) {
  struct Case {
    const char* arguments;
    int exitStatus;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // One selected test: GoogleTest's own report, from this process.
      {"--gtest_filter=Probe.fails",
       1,
       {"[==========] Running 1 test from 1 test suite.\n", "the probe fails\n", "[  FAILED  ] Probe.fails (",
        " 1 FAILED TEST\n"}},
      {"--gtest_filter=Probe.firstInItsProcess:Probe.secondInItsProcess",
       0,
       {"Running 2 tests from 1 test suite, each in a process of its own", "\n2 passed, 0 failed\n"}},
      // Each repetition in a process of its own too.
      {"--gtest_filter=Probe.firstInItsProcess --gtest_repeat=2",
       0,
       {"Repeating all tests (iteration 2)", "\n2 passed, 0 failed\n"}},
      {"--gtest_filter=Probe.DISABLED_hangs:Probe.firstInItsProcess --gtest_also_run_disabled_tests "
       "--tessaly_test_timeout=2",
       1,
       {"[  FAILED  ] Probe.DISABLED_hangs, timed out after 2 s (", "\n1 passed, 1 failed\n"}},
      // One selected test in this process has the same bound, and names the
      // wait it hangs in.
      {"--gtest_filter=Probe.DISABLED_hangs --gtest_also_run_disabled_tests --tessaly_test_timeout=1",
       1,
       {"[  FAILED  ] Probe.DISABLED_hangs, timed out after 1 s, waiting for the test's own code\n"}},
      {"--gtest_filter=Probe.DISABLED_hangsInANamedWait --gtest_also_run_disabled_tests --tessaly_test_timeout=1",
       1,
       {"[  FAILED  ] Probe.DISABLED_hangsInANamedWait, timed out after 1 s, waiting for the probe's wait\n"}},
      {"--gtest_list_tests", 0, {"Probe.\n  firstInItsProcess\n  secondInItsProcess\n  fails\n"}},
  };
  // Each case runs the probe afresh and expects every listed fragment somewhere in its output,
  // along with the given exit status.
  for (const Case& c : cases) {
    const ProbeRun run = runProbe(c.arguments);
    SCOPED_TRACE(std::string(c.arguments) + "\n" + run.output);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    for (const std::string& text : c.expected) EXPECT_THAT(run.output, HasSubstr(text));
  }
}

}  // namespace

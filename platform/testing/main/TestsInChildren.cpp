/*
 * Runs each selected test in a child process of this executable and prints the results in
 * GoogleTest's format. runTestsInChildren loops over the iterations of --gtest_repeat, shuffling
 * the order when asked, and hands each iteration to a fresh Iteration. The Iteration keeps up to
 * settings.jobs ChildProcess objects in a Running list, polls their output pipes and kills any
 * that pass the time-out. As each child ends, interpret turns its wait status into an Ended, and
 * Report prints it. Counts and failure lists belong to one Iteration; Totals carries them across
 * iterations for the final line and the exit status.
 */
#include "platform/testing/main/TestsInChildren.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include "platform/testing/main/ChildProcess.h"

namespace platform::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

enum class Color { red = 1, green = 2, yellow = 3 };
enum class Outcome { passed, skipped, failed };

// With "auto", color needs stdout to be a terminal and TERM set to anything but "dumb"; otherwise
// only the listed spellings of yes turn it on, so "no" or an unknown value turns it off.
bool useColor() {
  const std::string flag = GTEST_FLAG_GET(color);
  if (flag == "auto") {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0;
  }
  return flag == "yes" || flag == "true" || flag == "t" || flag == "1";
}

std::string fullName(const ::testing::TestInfo& test) {
  return std::string(test.test_suite_name()) + "." + test.name();
}

// Adds "s" unless n is 1: count(1, "test") gives "1 test", and count(0, "test suite") gives "0
// test suites".
std::string count(std::size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

long long millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// sigabbrev_np returns null for a number it has no name for, hence the fallback; for signal 9 the
// text reads "killed by signal 9 (SIGKILL, " followed by strsignal's description.
std::string signalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : "unknown signal";
  return "killed by signal " + std::to_string(signal) + " (" + name + ", " + ::strsignal(signal) + ")";
}

struct Ended {
  Outcome outcome;
  std::string reason;  // for a failure that is not a failed assertion
};

// A signal always means failure. Exit 1 is a failed assertion whose message is already in the
// child's output, so its reason stays empty. Any status the child protocol does not define is
// reported by number: status 3 gives "exit status 3".
Ended interpret(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return {Outcome::failed, signalName(WTERMSIG(waitStatus))};
  switch (WEXITSTATUS(waitStatus)) {
    case 0:
      return {Outcome::passed, ""};
    case 1:
      return {Outcome::failed, ""};
    case kChildSkippedExit:
      return {Outcome::skipped, ""};
    case kChildRanNoTestExit:
      return {Outcome::failed, "its process ran no test"};
    default:
      return {Outcome::failed, "exit status " + std::to_string(WEXITSTATUS(waitStatus))};
  }
}

class Report {
public:
  Report() : color_(useColor()), brief_(GTEST_FLAG_GET(brief)), printTime_(GTEST_FLAG_GET(print_time)) {}

  void tag(Color color, const char* text) const {
    // The Color value is the digit after 3 in the terminal's foreground escape, so green prints
    // ESC[0;32m; ESC[m resets the color afterwards.
    if (color_) std::printf("\033[0;3%dm", static_cast<int>(color));
    std::fputs(text, stdout);
    if (color_) std::fputs("\033[m", stdout);
  }

  // With --gtest_brief only failures print. The child's output is shown for skips and failures but
  // not for passes, and it gets a final newline if it lacks one, so the closing tag starts its own
  // line.
  void test(const std::string& name, const Ended& ended, const std::string& output, long long ms) const {
    if (brief_ && ended.outcome != Outcome::failed) return;
    tag(Color::green, "[ RUN      ] ");
    std::printf("%s\n", name.c_str());
    if (ended.outcome != Outcome::passed && !output.empty()) {
      std::fputs(output.c_str(), stdout);
      if (output.back() != '\n') std::fputs("\n", stdout);
    }
    if (ended.outcome == Outcome::failed) {
      tag(Color::red, "[  FAILED  ] ");
    } else {
      tag(Color::green, ended.outcome == Outcome::passed ? "[       OK ] " : "[  SKIPPED ] ");
    }
    std::printf("%s%s", name.c_str(), ended.reason.empty() ? "" : (", " + ended.reason).c_str());
    if (printTime_) std::printf(" (%lld ms)", ms);
    std::printf("\n");
    std::fflush(stdout);
  }

  // Prints a header line with the count, then the label again before each name; an empty list
  // prints nothing at all.
  void list(Color color, const char* label, const std::vector<std::string>& names) const {
    if (names.empty()) return;
    tag(color, label);
    std::printf("%s, listed below:\n", count(names.size(), "test").c_str());
    for (const std::string& name : names) {
      tag(color, label);
      std::printf("%s\n", name.c_str());
    }
  }

private:
  bool color_;
  bool brief_;
  bool printTime_;
};

struct Totals {
  std::size_t passed = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
};

// One started child. timedOut is set once the child has been killed for running too long, so it is
// not killed twice and its outcome is replaced by a time-out failure.
struct Running {
  const ::testing::TestInfo* test;
  std::unique_ptr<ChildProcess> child;
  SteadyClock::time_point started;
  bool timedOut = false;
};

// Holds references to the settings and the report, which must outlive it. passed_, skipped_ and
// failed_ count a single pass over the selection.
class Iteration {
public:
  Iteration(const ChildRunSettings& settings, const Report& report) : settings_(settings), report_(report) {}

  // Runs `tests` in this order and prints their blocks and the summary.
  void run(const std::vector<const ::testing::TestInfo*>& tests, Totals& totals) {
    const auto started = SteadyClock::now();
    std::set<std::string> suites;
    for (const auto* test : tests) suites.insert(test->test_suite_name());
    report_.tag(Color::green, "[==========] ");
    std::printf("Running %s from %s, each in a process of its own", count(tests.size(), "test").c_str(),
                count(suites.size(), "test suite").c_str());
    // Used only for the message; the loop below limits by settings_.jobs. With 10 tests and 4 jobs
    // this prints " (4 at a time)"; with 1 job it prints nothing.
    const std::size_t atATime = std::min(tests.size(), static_cast<std::size_t>(settings_.jobs));
    if (atATime > 1) std::printf(" (%zu at a time)", atATime);
    std::printf(".\n");
    std::fflush(stdout);

    std::size_t next = 0;
    std::vector<Running> running;
    while (true) {
      // fail_fast is checked before each round of starts. Once a failure is recorded, no new child
      // starts, but the children already running are still waited for and reported.
      const bool stopping = GTEST_FLAG_GET(fail_fast) && !failed_.empty();
      while (!stopping && next < tests.size() && running.size() < static_cast<std::size_t>(settings_.jobs)) {
        start(*tests[next++], running);
      }
      if (running.empty()) break;
      wait(running);
      // Output is drained every round so that a child does not block on a full pipe. A child past
      // its time-out is killed here and reaped in a later round.
      for (Running& r : running) {
        r.child->readOutput();
        if (!r.timedOut && SteadyClock::now() - r.started >= settings_.timeout) {
          r.child->kill();
          r.timedOut = true;
        }
      }
      for (auto r = running.begin(); r != running.end();) {
        if (!r->child->ended()) {
          ++r;
          continue;
        }
        Ended ended = interpret(r->child->waitStatus());
        // A killed child would otherwise read as a signal death, so the time-out reason replaces
        // whatever its wait status says.
        if (r->timedOut)
          ended = {Outcome::failed, "timed out after " + std::to_string(settings_.timeout.count()) + " s"};
        finish(*r->test, ended, r->child->output(), millisecondsSince(r->started));
        r = running.erase(r);
      }
    }
    // next counts every test started, including any whose process failed to start. The tests that
    // fail_fast left unstarted are listed as skipped and counted in the totals as skipped.
    const std::size_t ran = next;
    for (; next < tests.size(); ++next) skipped_.push_back(fullName(*tests[next]));

    report_.tag(Color::green, "[==========] ");
    std::printf("%s from %s ran.", count(ran, "test").c_str(), count(suites.size(), "test suite").c_str());
    if (GTEST_FLAG_GET(print_time)) std::printf(" (%lld ms total)", millisecondsSince(started));
    std::printf("\n");
    report_.tag(Color::green, "[  PASSED  ] ");
    std::printf("%s.\n", count(passed_, "test").c_str());
    report_.list(Color::green, "[  SKIPPED ] ", sorted(skipped_));
    report_.list(Color::red, "[  FAILED  ] ", sorted(failed_));
    // Width 2 pads a single digit, giving " 3 FAILED TESTS".
    if (!failed_.empty()) std::printf("\n%2zu FAILED %s\n", failed_.size(), failed_.size() == 1 ? "TEST" : "TESTS");
    std::fflush(stdout);
    totals.passed += passed_;
    totals.skipped += skipped_.size();
    totals.failed += failed_.size();
  }

private:
  void start(const ::testing::TestInfo& test, std::vector<Running>& running) {
    const std::string name = fullName(test);
    std::vector<std::string> arguments = settings_.arguments;
    // Each child filters down to exactly its own test, because the run's own filter was taken out
    // of settings_.arguments.
    arguments.push_back("--gtest_filter=" + name);
    if (!settings_.reportDirectory.empty()) {
      std::string file = name;
      // Test names can contain '/', which would name a subdirectory; with xml, "A/B.C/0" becomes
      // the file "A_B.C_0.xml".
      std::replace(file.begin(), file.end(), '/', '_');
      arguments.push_back("--gtest_output=" + settings_.reportFormat + ":" + settings_.reportDirectory + file + "." +
                          settings_.reportFormat);
    }
    const auto started = SteadyClock::now();
    try {
      // A child that cannot start is reported as failed at once, with 0 ms. It never joins
      // running, so the loop does not wait on it.
      running.push_back({&test, std::make_unique<ChildProcess>(arguments, settings_.environment), started});
    } catch (const std::system_error& e) {
      finish(test, {Outcome::failed, std::string("its process did not start: ") + e.what()}, "", 0);
    }
  }

  // Until some child writes or may have ended, or the nearest time-out.
  void wait(const std::vector<Running>& running) const {
    std::vector<pollfd> descriptors;
    // 50 ms is the longest wait, so time-outs are noticed at least that often even when no child
    // writes.
    auto timeout = std::chrono::milliseconds(50);
    for (const Running& r : running) {
      if (r.child->outputDescriptor() >= 0) {
        descriptors.push_back({r.child->outputDescriptor(), POLLIN, 0});
      } else {
        // Its output closed as it ends; it is reaped in a moment.
        timeout = std::chrono::milliseconds(1);
      }
      // Shortens the wait to the nearest deadline of a child not yet killed. An overdue child
      // gives 0, so the next round kills it without sleeping. For example, with the 50 ms default
      // and one child that has 20 ms left, poll waits 20 ms.
      if (!r.timedOut) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(r.started + settings_.timeout - SteadyClock::now());
        timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
      }
    }
    ::poll(descriptors.data(), descriptors.size(), static_cast<int>(timeout.count()));
  }

  void finish(const ::testing::TestInfo& test, const Ended& ended, const std::string& output, long long ms) {
    const std::string name = fullName(test);
    report_.test(name, ended, output, ms);
    if (ended.outcome == Outcome::passed) ++passed_;
    if (ended.outcome == Outcome::skipped) skipped_.push_back(name);
    // A failure's reason goes into the summary list as well, as in "S.T, exit status 3".
    if (ended.outcome == Outcome::failed) failed_.push_back(ended.reason.empty() ? name : name + ", " + ended.reason);
  }

  static std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  const ChildRunSettings& settings_;
  const Report& report_;
  std::size_t passed_ = 0;
  std::vector<std::string> skipped_;
  std::vector<std::string> failed_;
};

}  // namespace

int runTestsInChildren(const std::vector<const ::testing::TestInfo*>& tests, const ChildRunSettings& settings) {
  const Report report;
  const int repeat = GTEST_FLAG_GET(repeat);
  const std::string filter = GTEST_FLAG_GET(filter);
  int seed = ::testing::UnitTest::GetInstance()->random_seed();
  Totals totals;
  // A negative --gtest_repeat repeats forever. Each iteration starts again from the full selection
  // in its original order.
  for (int i = 0; repeat < 0 || i < repeat; ++i) {
    if (repeat != 1) std::printf("\nRepeating all tests (iteration %d) . . .\n\n", i + 1);
    if (!filter.empty() && filter != "*") std::printf("Note: Google Test filter = %s\n", filter.c_str());
    std::vector<const ::testing::TestInfo*> order = tests;
    if (GTEST_FLAG_GET(shuffle)) {
      std::printf("Note: Randomizing tests' orders with a seed of %d .\n", seed);
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<std::mt19937::result_type>(seed)));
      // A seed of 42 gives 43 for the next iteration, and 99999 wraps around to 1, so each repeat
      // shuffles differently.
      seed = seed % 99999 + 1;  // GoogleTest's next seed
    }
    // A fresh Iteration for each pass resets its counts; only totals carry over.
    Iteration(settings, report).run(order, totals);
    // With fail_fast, a failure in any iteration also ends the repeats.
    if (GTEST_FLAG_GET(fail_fast) && totals.failed > 0) break;
  }
  std::printf("%zu passed, %zu failed", totals.passed, totals.failed);
  if (totals.skipped > 0) std::printf(", %zu skipped", totals.skipped);
  std::printf("\n");
  std::fflush(stdout);
  // Skips do not change the exit status.
  return totals.failed > 0 ? 1 : 0;
}

}  // namespace platform::testing

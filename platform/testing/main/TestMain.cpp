// The main of every test executable. One process holds one test: the
// platform's state and the system's singletons are process-wide. A single
// selected test runs in this process, as under ctest or in a debugger; when
// more are selected, or the selection is repeated, each runs in a child
// process of its own (TestsInChildren.h). --gtest_list_tests and --help run
// here.
//
// Own flags, taken out before GoogleTest reads the command line:
//   --tessaly_jobs=N          test processes at a time (default: the CPUs this
//                             process may use, at most 4)
//   --tessaly_test_timeout=S  a test process still running after S seconds is
//                             killed and fails (default 120, as under ctest);
//                             a single test in this process ends the process
//                             after S seconds, naming the wait it hangs in
//   --tessaly_test_child      this process is such a child: it prints only
//                             failures and skips, and says by its exit status
//                             what its one test did
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/WaitingFor.h"
#include "platform/testing/main/TestsInChildren.h"

extern char** environ;

namespace {

using platform::testing::ChildRunSettings;

// GoogleTest's flags that this process carries out for the whole run rather
// than pass to each child.
constexpr std::array<std::string_view, 7> kRunFlags = {"filter",    "repeat", "shuffle", "random_seed",
                                                       "fail_fast", "brief",  "output"};

int defaultJobs() {
  cpu_set_t cpus;
  const int available = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(available, 1, 4);
}

struct OwnFlags {
  int jobs = defaultJobs();
  int timeoutSeconds = 120;
  bool child = false;
};

bool takeNumber(std::string_view arg, std::string_view flag, int& value) {
  if (!arg.starts_with(flag) || arg.size() == flag.size() || arg[flag.size()] != '=') return false;
  const std::string_view text = arg.substr(flag.size() + 1);
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < 1) {
    std::fprintf(stderr, "%.*s needs a whole number above 0\n", static_cast<int>(flag.size()), flag.data());
    std::exit(2);
  }
  value = parsed;
  return true;
}

OwnFlags takeOwnFlags(int& argc, char** argv) {
  OwnFlags flags;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--tessaly_test_child") {
      flags.child = true;
    } else if (!takeNumber(arg, "--tessaly_jobs", flags.jobs) &&
               !takeNumber(arg, "--tessaly_test_timeout", flags.timeoutSeconds)) {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[kept] = nullptr;
  return flags;
}

bool isRunFlag(std::string_view arg) {
  return std::any_of(kRunFlags.begin(), kRunFlags.end(), [arg](std::string_view name) {
    const std::string flag = "--gtest_" + std::string(name);
    return arg.starts_with(flag) && (arg.size() == flag.size() || arg[flag.size()] == '=');
  });
}

// The environment of a child: GoogleTest's variables for the run flags and
// for sharding stay with this process, which has already selected.
bool isRunVariable(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == "GTEST_TOTAL_SHARDS" || name == "GTEST_SHARD_INDEX") return true;
  return std::any_of(kRunFlags.begin(), kRunFlags.end(), [name](std::string_view flag) {
    std::string variable = "GTEST_" + std::string(flag);
    std::transform(variable.begin(), variable.end(), variable.begin(), [](unsigned char c) { return std::toupper(c); });
    return name == variable;
  });
}

ChildRunSettings childRunSettings(const std::vector<std::string>& arguments, const OwnFlags& flags) {
  ChildRunSettings settings;
  settings.arguments.push_back(arguments.front());
  std::copy_if(arguments.begin() + 1, arguments.end(), std::back_inserter(settings.arguments),
               [](const std::string& arg) { return !isRunFlag(arg); });
  settings.arguments.push_back("--tessaly_test_child");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!isRunVariable(*entry)) settings.environment.push_back(*entry);
  }
  settings.jobs = flags.jobs;
  settings.timeout = std::chrono::seconds(flags.timeoutSeconds);
  return settings;
}

bool askedForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?") return true;
    // GoogleTest shows its help for a flag of its own it does not know.
    for (std::string_view prefix : {"--", "-", "/"}) {
      if (arg.starts_with(prefix)) {
        arg.remove_prefix(prefix.size());
        break;
      }
    }
    if ((arg.starts_with("gtest_") || arg.starts_with("gtest-")) && !arg.starts_with("gtest_internal_")) return true;
  }
  return false;
}

void printOwnHelp(const OwnFlags& flags) {
  std::printf(
      "\nTest processes:\n"
      "  One selected test runs in this process. When more are selected, or --gtest_repeat\n"
      "  is given, each runs in a process of its own.\n"
      "  --tessaly_jobs=N\n"
      "      Run N test processes at a time (here %d).\n"
      "  --tessaly_test_timeout=SECONDS\n"
      "      Kill a test process still running after SECONDS and fail its test (here %d).\n",
      flags.jobs, flags.timeoutSeconds);
}

// The bound of a test that runs in this process, where no parent kills it:
// when it passes, the failure names the test and the wait of the test support
// it hangs in, and the process ends. An alarm, not a thread: a thread would
// make every fork of the test (death tests, children) a fork of a
// multi-threaded process, which ThreadSanitizer refuses. A forked child
// inherits no alarm.
class InProcessBound {
public:
  InProcessBound() = default;
  InProcessBound(const InProcessBound&) = delete;
  InProcessBound& operator=(const InProcessBound&) = delete;
  ~InProcessBound() { stop(); }

  void start(const std::string& test, std::chrono::seconds bound) {
    std::snprintf(prefix_, sizeof prefix_, "\n[  FAILED  ] %s, timed out after %lld s, waiting for ", test.c_str(),
                  static_cast<long long>(bound.count()));
    struct sigaction action {};
    action.sa_handler = &InProcessBound::expired;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(static_cast<unsigned>(bound.count()));
  }

  void stop() { ::alarm(0); }

private:
  static void expired(int) {
    const char* waiting = platform::testing::currentWait.load();
    if (waiting == nullptr) waiting = "the test's own code";
    writeAll(prefix_);
    writeAll(waiting);
    writeAll("\n");
    ::_exit(1);
  }
  static void writeAll(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
      const ssize_t n = ::write(STDERR_FILENO, text, left);
      if (n <= 0) return;
      text += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  // Formatted before the alarm, so that the handler only writes.
  static inline char prefix_[1024] = {};
};

// Takes over once GoogleTest has selected the tests, before any runs.
class TestsInChildrenListener : public ::testing::EmptyTestEventListener {
public:
  explicit TestsInChildrenListener(ChildRunSettings settings) : settings_(std::move(settings)) {}

  void OnTestProgramStart(const ::testing::UnitTest& unit) override {
    std::vector<const ::testing::TestInfo*> selected;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        if (suite.GetTestInfo(j)->should_run()) selected.push_back(suite.GetTestInfo(j));
      }
    }
    if (selected.empty()) return;
    if (selected.size() == 1 && GTEST_FLAG_GET(repeat) == 1) {
      bound_.start(std::string(selected.front()->test_suite_name()) + "." + selected.front()->name(),
                   settings_.timeout);
      return;
    }
    std::exit(runInChildren(selected));
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override { bound_.stop(); }

private:
  int runInChildren(const std::vector<const ::testing::TestInfo*>& selected) {
    const std::string output = GTEST_FLAG_GET(output);
    if (!output.empty()) {
      const std::size_t colon = output.find(':');
      settings_.reportFormat = output.substr(0, colon);
      settings_.reportDirectory = colon == std::string::npos ? "" : output.substr(colon + 1);
      if (settings_.reportDirectory.empty() || settings_.reportDirectory.back() != '/') {
        std::fprintf(stderr,
                     "--gtest_output: each test runs in a process of its own and writes its own report; "
                     "name a directory (%s:reports/)\n",
                     settings_.reportFormat.c_str());
        return 1;
      }
    }
    return platform::testing::runTestsInChildren(selected, settings_);
  }

  ChildRunSettings settings_;
  InProcessBound bound_;
};

// In a child: GoogleTest's own report is the parent's to print.
class FailurePrinter : public ::testing::EmptyTestEventListener {
public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.type() == ::testing::TestPartResult::kSuccess) return;
    const char* file = result.file_name() != nullptr ? result.file_name() : "unknown file";
    if (result.line_number() >= 0) {
      std::printf("%s:%d: ", file, result.line_number());
    } else {
      std::printf("%s: ", file);
    }
    std::printf("%s\n%s\n", result.skipped() ? "Skipped" : "Failure", result.message());
    std::fflush(stdout);
  }
};

int runAsChild() {
  // A run stopped by hand stops its tests too.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new FailurePrinter);
  if (RUN_ALL_TESTS() != 0) return 1;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (unit.test_to_run_count() != 1) return platform::testing::kChildRanNoTestExit;
  return unit.skipped_test_count() > 0 ? platform::testing::kChildSkippedExit : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const OwnFlags flags = takeOwnFlags(argc, argv);
  const std::vector<std::string> arguments(argv, argv + argc);
  ::testing::InitGoogleMock(&argc, argv);
  if (flags.child) return runAsChild();
  if (askedForHelp(argc, argv)) printOwnHelp(flags);
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new TestsInChildrenListener(childRunSettings(arguments, flags)));
  return RUN_ALL_TESTS();
}

#pragma once
// Runs tessaly-sim once as a child process: the scenario file on its standard
// input, its standard output into a file. The wait is bounded: a runner that
// has not ended within the bound is killed and reaped, and the run says so,
// so a hung runner fails its test instead of hanging the suite. Used from
// the test's thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

extern char** environ;

namespace tessaly::testing {

// Well above the runner's own 10 s bound on one line's settling, and below
// ctest's 120 s for a whole test.
inline constexpr std::chrono::seconds kRunnerBound{60};

struct RunnerExit {
  int exitStatus = -1;  // -1 when a signal ended the runner
  int signal = 0;
  bool timedOut = false;  // killed at the bound
  std::string failure;    // why the runner could not be started or waited for
};

inline RunnerExit runRunner(const std::filesystem::path& in, const std::filesystem::path& out,
                            std::chrono::milliseconds bound = kRunnerBound) {
  RunnerExit exit;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>("tessaly-sim"), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, TESSALY_SIM_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    exit.failure = "cannot start " TESSALY_SIM_PATH;
    return exit;
  }

  // The child's pid file descriptor becomes readable when it ends (called
  // by number: glibc 2.36 declares pidfd_open without C linkage for C++).
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd < 0) {
    exit.failure = "pidfd_open failed";
    ::kill(pid, SIGKILL);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd ended{pidFd, POLLIN, 0};
    for (;;) {
      using std::chrono::milliseconds;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      const int ready = ::poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) exit.timedOut = true;
      if (ready < 0) exit.failure = "poll failed";
      ::kill(pid, SIGKILL);
      break;
    }
    ::close(pidFd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) exit.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

}  // namespace tessaly::testing

#pragma once
// Runs tessaly-sim as a child process: once, the scenario file on its
// standard input and its standard output into a file, or live, through pipes. The wait is bounded: a runner that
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
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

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

// Waits for the runner `pid` at most `bound` of real time; kills and reaps
// it at the bound.
inline RunnerExit waitForRunner(pid_t pid, std::chrono::milliseconds bound) {
  RunnerExit exit;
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

inline RunnerExit runRunner(const std::filesystem::path& in, const std::filesystem::path& out,
                            std::chrono::milliseconds bound = kRunnerBound) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>("tessaly-sim"), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, TESSALY_SIM_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    RunnerExit exit;
    exit.failure = "cannot start " TESSALY_SIM_PATH;
    return exit;
  }
  return waitForRunner(pid, bound);
}

// A runner that reads its scenario from a pipe, so that a test can keep it
// running between lines, and whose lines out the test reads as they come.
class LiveRunner {
public:
  LiveRunner() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>("tessaly-sim"), nullptr};
    const int spawned = ::posix_spawn(&pid_, TESSALY_SIM_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toRunner_ = in[1];
    fromRunner_ = out[0];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start the runner");
    }
  }
  ~LiveRunner() { finish(); }
  LiveRunner(const LiveRunner&) = delete;
  LiveRunner& operator=(const LiveRunner&) = delete;

  // Whether all of `lines` reached the runner.
  bool send(const std::string& lines) {
    return ::write(toRunner_, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  }

  // The result line of the call with `id`, waiting at most a minute for it;
  // none when the runner ends or the minute passes first.
  std::optional<nlohmann::json> resultOf(const std::string& id) {
    return lineWith("id", id);
  }

  // The next line whose `key` holds `value` (any value when none), with the
  // same wait; the lines before it are dropped.
  std::optional<nlohmann::json> lineWith(const std::string& key,
                                         const std::optional<nlohmann::json>& value = std::nullopt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      for (auto newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n')) {
        const auto line = nlohmann::json::parse(pending_.substr(0, newline), nullptr, false);
        pending_.erase(0, newline + 1);
        if (line.is_object() && line.contains(key) && (!value || line[key] == *value)) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fromRunner_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fromRunner_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the scenario (standard input closed) and waits for the runner, at
  // most `bound`. What is left of its output is read and dropped, so that it
  // never writes into a closed pipe.
  RunnerExit finish(std::chrono::milliseconds bound = kRunnerBound) {
    if (pid_ <= 0) return {};
    ::close(toRunner_);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fromRunner_, POLLIN, 0};
      char chunk[4096];
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
          ::read(fromRunner_, chunk, sizeof chunk) <= 0) {
        break;
      }
    }
    ::close(fromRunner_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const RunnerExit exit = waitForRunner(pid_, std::max(left, std::chrono::milliseconds(0)));
    pid_ = -1;
    return exit;
  }

private:
  pid_t pid_ = -1;
  int toRunner_ = -1;
  int fromRunner_ = -1;
  std::string pending_;
};

}  // namespace tessaly::testing

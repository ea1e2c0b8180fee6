/*
 * Spawns the running executable again with the given arguments and environment, stdin from
 * /dev/null and stdout and stderr into one pipe. The caller then polls: readOutput() drains what
 * is ready into text_, ended() reaps without blocking and collects the rest, and kill() sends
 * SIGKILL. The destructor kills and reaps a child that was never seen to end.
 */
#include "platform/testing/main/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::testing {
namespace {

std::vector<char*> nullTerminated(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  int pipe[2];
  // O_CLOEXEC keeps both ends out of other spawned processes; the child's dup2 copies on
  // descriptors 1 and 2 do not carry the flag.
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(environment);
  const int error = ::posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (error != 0) {
    ::close(pipe[0]);
    throw std::system_error(error, std::generic_category(), "posix_spawn");
  }
  // Only the parent's end is non-blocking: the child writes as it always does.
  output_ = pipe[0];
  ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    kill();
    int status = 0;
    // Retries only on EINTR, so the child is reaped before the destructor returns.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeOutput();
}

void ChildProcess::readOutput() {
  char buffer[8192];
  while (output_ >= 0) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n > 0) {
      text_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      closeOutput();
    }
  }
}

bool ChildProcess::ended() {
  if (ended_) return true;
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  // 0 means still running; any other failure, such as ECHILD, counts as ended, recorded as exit
  // code 127.
  if (reaped == 0 || (reaped < 0 && errno == EINTR)) return false;
  ended_ = true;
  waitStatus_ = reaped == pid_ ? status : W_EXITCODE(127, 0);
  // What is in the pipe now is the child's; a process it left behind that
  // still holds the pipe is not waited for.
  readOutput();
  closeOutput();
  return true;
}

void ChildProcess::kill() {
  // Skipped once the child is reaped, as its pid may then belong to another process.
  if (!ended_) ::kill(pid_, SIGKILL);
}

void ChildProcess::closeOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

}  // namespace platform::testing

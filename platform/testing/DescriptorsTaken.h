#pragma once
// For a child process that must run out of file descriptors: RLIMIT_NOFILE
// lowered and every descriptor up to it taken, until giveBack(). A test may
// run as root, for whom no file mode makes a file unreadable; a process out
// of descriptors cannot read any file. Use it only in a forked child
// (inChild): the limit stays lowered for the rest of the process.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "platform/testing/Instrumentation.h"

namespace platform::testing {

class DescriptorsTaken {
public:
  DescriptorsTaken() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;
  ~DescriptorsTaken() { giveBack(); }

  void giveBack() {
    for (const int fd : held_) ::close(fd);
    held_.clear();
  }

private:
  std::vector<int> held_;
};

// Runs `child` in a forked process and answers its exit status: 0 when all
// its checks held, else the number of the first that failed (100 when it did
// not exit).
inline int inChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace platform::testing

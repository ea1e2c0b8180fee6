#pragma once
// This test executable started again as a child process, for one test. Its
// standard output and error share one pipe, read while it runs so that what
// it printed can be shown with its result; its standard input is empty.
// Used from one thread.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::testing {

class ChildProcess {
public:
  // Starts /proc/self/exe with `arguments` (argv[0] first) and `environment`
  // ("NAME=value" each). Throws std::system_error when it cannot start.
  ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The read end of the output pipe to poll, or -1 once it is closed.
  int outputDescriptor() const { return output_; }
  // Reads whatever the child has written, without blocking.
  void readOutput();
  // True once the child has ended; waitStatus() then says how.
  bool ended();
  void kill();

  const std::string& output() const { return text_; }
  int waitStatus() const { return waitStatus_; }

private:
  void closeOutput();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
  bool ended_ = false;
  int waitStatus_ = 0;
};

}  // namespace platform::testing

#pragma once
// One sandbox, one runner, as a phone runs one instance of an app: a launch
// takes an exclusive lock (flock) on the file "tessaly-sim.lock" at the
// sandbox's root and holds it for the rest of the runner. The kernel drops
// it with the process however that ends, a crash included, so a relaunch
// after a crash finds the sandbox free.
#include <filesystem>

namespace sim {

inline constexpr const char* kSandboxLockFileName = "tessaly-sim.lock";

class SandboxLock {
public:
  SandboxLock() = default;
  // Throws ScenarioError when another process holds the sandbox, and when
  // something other than a regular file stands at the lock's path (never
  // followed); the sandbox is then left as it was.
  static SandboxLock take(const std::filesystem::path& root);

  SandboxLock(SandboxLock&& other) noexcept;
  SandboxLock& operator=(SandboxLock&& other) noexcept;
  SandboxLock(const SandboxLock&) = delete;
  SandboxLock& operator=(const SandboxLock&) = delete;
  ~SandboxLock();

private:
  explicit SandboxLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace sim

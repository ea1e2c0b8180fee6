#pragma once
// The first member of every fixture that needs time, queues or files. It
// makes a fresh sandbox, installs the manual clock at a fixed start, binds
// the main thread, and on destruction shuts the simulated system down (every
// stream finished, remaining work settled, the platform's threads, the
// background transfers' among them, stopped and joined by shutDownPlatform();
// a task still running then fails the test). Time moves only through
// advance(); waits end through settle(). Both fail the test instead of
// hanging.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform::testing {

inline constexpr std::int64_t kDefaultStartMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

// How long settle(), advance() and runUntil() wait before they fail the test.
// A shared CI machine has run the tests of megabytes twenty times slower than
// a quiet one, past the platform's default of ten seconds. A hang fails a
// wait in the test and then the shutdown's, both inside the test main's 120 s.
inline constexpr std::chrono::milliseconds kTestSettleBound{30'000};

class TestEnvironment {
public:
  explicit TestEnvironment(std::int64_t startMs = kDefaultStartMs);
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  void settle();
  void advance(std::chrono::nanoseconds by);
  void advanceMs(std::int64_t ms) { advance(std::chrono::milliseconds(ms)); }
  void runUntil(const std::function<bool()>& condition);

  const std::filesystem::path& sandbox() const { return sandbox_; }

private:
  std::filesystem::path sandbox_;
};

}  // namespace platform::testing

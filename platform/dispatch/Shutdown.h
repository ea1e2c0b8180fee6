#pragma once
// The platform's shutdown: stops and joins every thread that the platform
// owns. The runner and the test environment call shutDownPlatform() on the
// main thread when they end the simulated system, after its streams are
// finished and its work has settled. It stops the threads of the owners that
// joined it (ShutdownStep), in the order they joined, then the timers'
// thread, then the shared executor's workers. Each owner's stop joins its own
// threads before it returns. Afterwards the platform is usable again: the
// next timer or task starts the threads it needs.
//
// A ShutdownStep is the registration of one owner: its stop runs at every
// shutdown until the step is destroyed; once its destructor returns, the stop
// never runs again (it waits for a shutdown that is running steps on another
// thread). Steps may be made and destroyed on any thread.
#include <chrono>
#include <cstddef>
#include <functional>

#include "platform/dispatch/ThreadRestriction.h"

namespace platform {

inline constexpr std::chrono::milliseconds kShutdownBound{5'000};

class ShutdownStep {
public:
  explicit ShutdownStep(std::function<void()> stop);
  ~ShutdownStep();
  ShutdownStep(const ShutdownStep&) = delete;
  ShutdownStep& operator=(const ShutdownStep&) = delete;

private:
  friend std::size_t shutDownPlatform(std::chrono::milliseconds bound);
  const std::function<void()> stop_;
};

// Main thread only. Gives how many of the executor's workers were still
// running a task when `bound` (real time) had passed; they stay owned by the
// executor, which lives for the process.
MAIN_THREAD_ONLY std::size_t shutDownPlatform(std::chrono::milliseconds bound = kShutdownBound);

}  // namespace platform

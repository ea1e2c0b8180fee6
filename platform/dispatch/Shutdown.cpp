#include "platform/dispatch/Shutdown.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <thread>
#include <vector>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/dispatch/TimerService.h"
#include "platform/locking/Mutex.h"

namespace platform {
namespace {

struct Steps {
  Mutex mutex;
  std::condition_variable_any done;
  std::list<const ShutdownStep*> joined GUARDED_BY(mutex);  // in joining order
  std::thread::id runner GUARDED_BY(mutex);                 // the thread running stops, if any
};

Steps& steps() {
  // Leaked on purpose: a step of a static owner may go after main returns.
  static Steps* s = new Steps;
  return *s;
}

}  // namespace

ShutdownStep::ShutdownStep(std::function<void()> stop) : stop_(std::move(stop)) {
  auto& s = steps();
  MutexLock lock(s.mutex);
  s.joined.push_back(this);
}

ShutdownStep::~ShutdownStep() {
  auto& s = steps();
  MutexLock lock(s.mutex);
  s.joined.remove(this);
  // A stop of this step may be running on the shutdown's thread; on that
  // thread itself the stop is a copy, so nothing waits.
  const auto self = std::this_thread::get_id();
  s.done.wait(lock, [&]() REQUIRES(s.mutex) { return s.runner == std::thread::id() || s.runner == self; });
}

std::size_t shutDownPlatform(std::chrono::milliseconds bound) {
  CHECK_ON_MAIN_THREAD();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto& s = steps();
  {
    MutexLock lock(s.mutex);
    s.runner = std::this_thread::get_id();
    const std::vector<const ShutdownStep*> snapshot(s.joined.begin(), s.joined.end());
    for (const ShutdownStep* step : snapshot) {
      // A step destroyed by an earlier stop has left the list.
      if (std::find(s.joined.begin(), s.joined.end(), step) == s.joined.end()) continue;
      const std::function<void()> stop = step->stop_;
      lock.unlock();
      if (stop) stop();
      lock.lock();
    }
    s.runner = std::thread::id();
    s.done.notify_all();
  }
  TimerService::stopThread();
  return Executor::shared().stopWorkers(deadline);
}

}  // namespace platform

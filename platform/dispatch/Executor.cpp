#include "platform/dispatch/Executor.h"

#include <thread>

#include "platform/crash/SignalStack.h"
#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {
thread_local bool onExecutorWorker = false;
}

Executor& Executor::shared() {
  // Shared-owned like every queue, and never destroyed: workers live for the process.
  static auto* executor = new std::shared_ptr<Executor>(new Executor);
  return **executor;
}

void Executor::post(Task task) {
  WorkTracker::begin();
  enqueue([task = std::move(task)]() mutable {
    CountedTaskGuard guard;  // ends the unit also when the task throws
    task();
    task = nullptr;
  });
}

void Executor::postUncounted(Task job) { enqueue(std::move(job)); }

bool Executor::isCurrent() const { return onExecutorWorker; }

void Executor::enqueue(Task job) {
  bool spawn = false;
  {
    MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idleWorkers_ >= jobs_.size()) {
      available_.notify_one();
    } else {
      spawn = true;
    }
  }
  if (spawn) std::thread([this] { workerLoop(); }).detach();
}

void Executor::workerLoop() {
  onExecutorWorker = true;
  installAlternateSignalStack();
  MutexLock lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    available_.wait(lock, [this]() REQUIRES(mutex_) { return !jobs_.empty(); });
    --idleWorkers_;
    Task job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    runAtThreadTop(job);
    job = nullptr;
    lock.lock();
  }
}

void spawnTask(Task task) { Executor::shared().post(std::move(task)); }

}  // namespace platform

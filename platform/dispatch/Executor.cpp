#include "platform/dispatch/Executor.h"

#include <algorithm>

#include "platform/crash/SignalStack.h"
#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {
thread_local bool onExecutorWorker = false;
}

Executor& Executor::shared() {
  // Shared-owned like every queue, and leaked on purpose: a worker that is
  // still busy at shutdown keeps running against it until the process ends.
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
  MutexLock lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idleWorkers_ >= jobs_.size()) {
    available_.notify_one();
    return;
  }
  // Started under the lock so that stopWorkers() never sees an entry
  // without its thread; the new worker waits for the lock before it looks.
  Worker& worker = workers_.emplace_back();
  worker.thread = std::thread([this, &worker] { workerLoop(worker); });
}

void Executor::workerLoop(Worker& self) {
  onExecutorWorker = true;
  installAlternateSignalStack();
  MutexLock lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    available_.wait(lock, [this]() REQUIRES(mutex_) { return !jobs_.empty() || stopping_; });
    --idleWorkers_;
    if (jobs_.empty()) break;  // stopping, and nothing left to run
    Task job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    runAtThreadTop(job);
    job = nullptr;
    lock.lock();
  }
  self.exited = true;
  exited_.notify_all();
}

std::size_t Executor::stopWorkers(std::chrono::steady_clock::time_point deadline) {
  if (isCurrent()) fatalError("Executor::stopWorkers called from a worker of the executor: it would wait for itself");
  std::list<Worker> stopped;
  std::size_t stillRunning = 0;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    available_.notify_all();
    const auto allExited = [this]() REQUIRES(mutex_) {
      return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.exited; });
    };
    exited_.wait_until(lock, deadline, allExited);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->exited) stopped.splice(stopped.end(), workers_, it);
      it = next;
    }
    stillRunning = workers_.size();
    // The busy ones go back to waiting for work once their task ends.
    stopping_ = false;
  }
  for (auto& worker : stopped) worker.thread.join();
  return stillRunning;
}

void spawnTask(Task task) { Executor::shared().post(std::move(task)); }

}  // namespace platform

#pragma once
// The shared concurrent executor: runs unstructured tasks and the work of
// the global queues. It is a thread pool that grows while work blocks: a task
// posted while no worker is idle gets a new worker, so a task that waits for
// another task never starves it. Tasks start in posting order but run
// concurrently. Workers are never joined; they wait for work for the life of
// the process.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dispatch/TaskQueue.h"
#include "platform/locking/Mutex.h"

namespace platform {

class Executor final : public TaskQueue {
public:
  static Executor& shared();

  void post(Task task) override;
  std::string label() const override { return "com.tessaly.shared-executor"; }
  bool isCurrent() const override;

  // For queues built on the executor: runs `job` on a worker without counting
  // it as work (the queue counts its own tasks).
  void postUncounted(Task job);

private:
  Executor() = default;
  void enqueue(Task job);
  void workerLoop();

  Mutex mutex_;
  std::condition_variable_any available_;
  std::deque<Task> jobs_ GUARDED_BY(mutex_);
  std::size_t idleWorkers_ GUARDED_BY(mutex_) = 0;
};

// Starts a detached task on the shared executor (the counterpart of an
// unstructured `Task { ... }`).
void spawnTask(Task task);

}  // namespace platform

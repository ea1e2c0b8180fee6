#pragma once
// The shared concurrent executor: runs unstructured tasks and the work of
// the global queues. It is a thread pool that grows while work blocks: a task
// posted while no worker is idle gets a new worker, so a task that waits for
// another task never starves it. Tasks start in posting order but run
// concurrently.
//
// The executor owns its workers. stopWorkers() (called by the platform's
// shutdown, see Shutdown.h) lets every worker finish what is queued, stops
// and joins it; a worker still running a task when the deadline passes stays
// in the pool, still owned, and is counted in the answer. Work posted later
// starts new workers. The executor itself lives for the process: it is
// leaked on purpose, so a worker that outlives a shutdown never sees it go.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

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

  // Stops and joins every worker that is done by `deadline`; gives how many
  // are still running a task then. Not from a worker (it would wait for
  // itself: a fatal error).
  std::size_t stopWorkers(std::chrono::steady_clock::time_point deadline);

private:
  struct Worker {
    std::thread thread;
    bool exited = false;
  };

  Executor() = default;
  void enqueue(Task job);
  void workerLoop(Worker& self);

  Mutex mutex_;
  std::condition_variable_any available_;
  std::condition_variable_any exited_;
  std::deque<Task> jobs_ GUARDED_BY(mutex_);
  std::list<Worker> workers_ GUARDED_BY(mutex_);  // a list: a worker keeps a reference to its entry
  std::size_t idleWorkers_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

// Starts a task on the shared executor (the counterpart of an unstructured
// `Task { ... }`).
void spawnTask(Task task);

}  // namespace platform

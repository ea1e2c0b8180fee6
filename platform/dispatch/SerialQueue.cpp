/*
 * Collects tasks in a deque under the mutex. The first post to an idle queue sets draining_ and
 * starts one drain job on the shared executor. That job runs tasks one by one until the deque is
 * empty, then clears draining_. At most one drain runs per queue at a time, which keeps tasks in
 * posting order.
 */
#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {
thread_local const SerialQueue* currentSerialQueue = nullptr;
}

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label) {
  return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

void SerialQueue::post(Task task) {
  WorkTracker::begin();
  bool startDrain = false;
  {
    MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!draining_) {
      draining_ = true;
      startDrain = true;
    }
  }
  if (!startDrain) return;
  // The job holds owner(), so the queue lives until the drain ends. It goes in uncounted because
  // each task was already counted by begin() above.
  Executor::shared().postUncounted([self = std::static_pointer_cast<SerialQueue>(owner())] { self->drain(); });
}

bool SerialQueue::isCurrent() const { return currentSerialQueue == this; }

void SerialQueue::drain() {
  const SerialQueue* previous = currentSerialQueue;
  currentSerialQueue = this;
  for (;;) {
    Task task;
    {
      MutexLock lock(mutex_);
      if (tasks_.empty()) {
        // Cleared under the same lock as the empty check. A concurrent post either finds draining_
        // true and its task is taken by this loop, or finds it false and starts a new drain.
        draining_ = false;
        break;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    CountedTaskGuard guard;  // ends the unit also when the task throws
    task();
    task = nullptr;  // release captures before the work counts as done
  }
  currentSerialQueue = previous;
}

void SerialQueue::sync(const Task& task) {
  if (isCurrent()) fatalError("SerialQueue::sync called from its own queue " + label_ + ": it would wait for itself");
  Mutex mutex;
  TrackedCondition done(mutex);
  bool finished = false;
  // Captures locals by reference; the wait below keeps them alive until finished is set.
  post([&] {
    task();
    MutexLock lock(mutex);
    finished = true;
    done.notifyAll();
  });
  MutexLock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

}  // namespace platform

#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/Executor.h"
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
  if (startDrain) Executor::shared().postUncounted([self = shared_from_this()] { self->drain(); });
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
        draining_ = false;
        break;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    {
      CountedWorkScope scope;
      task();
      task = nullptr;
    }
    WorkTracker::end();
  }
  currentSerialQueue = previous;
}

void SerialQueue::sync(const Task& task) {
  Mutex mutex;
  TrackedCondition done;
  bool finished = false;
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

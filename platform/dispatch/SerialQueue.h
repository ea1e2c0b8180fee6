#pragma once
// A serial queue: tasks run one at a time, in posting order, on a worker of
// the shared executor. A queue is shared-owned; a task that is queued keeps
// its queue alive until it has run. isCurrent() is true only inside the
// queue's own tasks.
#include <deque>
#include <memory>
#include <mutex>

#include "platform/dispatch/TaskQueue.h"
#include "platform/locking/Mutex.h"

namespace platform {

class SerialQueue final : public TaskQueue {
public:
  static std::shared_ptr<SerialQueue> make(std::string label);

  void post(Task task) override;
  std::string label() const override { return label_; }
  bool isCurrent() const override;

  // Runs `task` on the queue and waits for it (tracked, so settle() is not
  // fooled). Must not be called from the queue itself: that would wait for
  // itself, so it is a fatal error.
  void sync(const Task& task);

private:
  explicit SerialQueue(std::string label) : label_(std::move(label)) {}
  void drain();

  const std::string label_;
  Mutex mutex_;
  std::deque<Task> tasks_ GUARDED_BY(mutex_);
  bool draining_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform

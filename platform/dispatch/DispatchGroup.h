#pragma once
// A dispatch group: a count of work that has entered and not yet left, and
// blocks to run once the count is zero. notify() posts its block to the given
// queue as soon as the group is empty (at once when it already is); a block
// never runs inline. A waiting block holds its queue (shared-owned, see
// TaskQueue.h) until it is posted. Shared-owned; every member is safe from
// any thread.
// Leaving more often than entering is a programming error (checked).
#include <memory>
#include <utility>
#include <vector>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/TaskQueue.h"
#include "platform/locking/Mutex.h"

namespace platform {

class DispatchGroup {
public:
  static std::shared_ptr<DispatchGroup> make() { return std::make_shared<DispatchGroup>(); }

  void enter() {
    MutexLock lock(mutex_);
    ++count_;
  }
  void leave() {
    std::vector<std::pair<std::shared_ptr<TaskQueue>, Task>> ready;
    {
      MutexLock lock(mutex_);
      if (count_ == 0) fatalError("DispatchGroup: leave() without a matching enter()");
      if (--count_ == 0) ready.swap(waiting_);
    }
    for (auto& [queue, task] : ready) queue->post(std::move(task));
  }
  void notify(std::shared_ptr<TaskQueue> queue, Task task) {
    {
      MutexLock lock(mutex_);
      if (count_ > 0) {
        waiting_.emplace_back(std::move(queue), std::move(task));
        return;
      }
    }
    queue->post(std::move(task));
  }
  // The same for a queue at hand: the block holds queue.owner().
  void notify(TaskQueue& queue, Task task) { notify(queue.owner(), std::move(task)); }

private:
  Mutex mutex_;
  long count_ GUARDED_BY(mutex_) = 0;
  std::vector<std::pair<std::shared_ptr<TaskQueue>, Task>> waiting_ GUARDED_BY(mutex_);
};

}  // namespace platform

/*
 * owner() recovers the owning shared_ptr through enable_shared_from_this. postAfter hands it to
 * the timer service, so a pending timer keeps the queue alive.
 */
#include "platform/dispatch/TaskQueue.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/TimerService.h"

namespace platform {

std::shared_ptr<TaskQueue> TaskQueue::owner() {
  auto owning = weak_from_this().lock();
  if (!owning) fatalError("queue " + label() + " is not shared-owned");
  return owning;
}

void TaskQueue::postAfter(Duration delay, Task task) { TimerService::schedule(delay, owner(), std::move(task)); }

}  // namespace platform

/*
 * Enters the group when made; finish() swaps group_ out under the lock, so only the first call
 * leaves it.
 */
#include "ActivityController/CoverRefresh.h"

namespace tessaly {

CoverRefresh::CoverRefresh(std::shared_ptr<platform::DispatchGroup> group) : group_(std::move(group)) {
  group_->enter();
}

void CoverRefresh::finish() {
  std::shared_ptr<platform::DispatchGroup> group;
  {
    platform::MutexLock lock(lock_);
    group.swap(group_);
  }
  if (group) group->leave();
}

}  // namespace tessaly

/*
 * Runs one listener while tracking which threads are inside it, so close can wait for the others
 * to leave.
 */
#include "platform/modulehost/EventListenerSlot.h"

#include <algorithm>

namespace platform {

bool EventListenerSlot::call(const ModuleEvent& event) {
  const auto self = std::this_thread::get_id();
  {
    MutexLock lock(mutex_);
    if (closed_ || !listener_) return false;
    callers_.push_back(self);
  }
  // Leave removes this thread's entry even when the listener throws, and wakes any waiting close.
  struct Leave {
    EventListenerSlot& slot;
    std::thread::id self;
    ~Leave() {
      MutexLock lock(slot.mutex_);
      // Erases one entry only; a thread that reenters the listener holds several.
      slot.callers_.erase(std::find(slot.callers_.begin(), slot.callers_.end(), self));
      slot.returned_.notify_all();
    }
  } leave{*this, self};
  listener_(event);
  return true;
}

bool EventListenerSlot::othersInFlightLocked() const {
  const auto self = std::this_thread::get_id();
  return std::any_of(callers_.begin(), callers_.end(), [&](const std::thread::id& id) { return id != self; });
}

void EventListenerSlot::close() {
  MutexLock lock(mutex_);
  closed_ = true;
  while (othersInFlightLocked()) returned_.wait(lock);
}

}  // namespace platform

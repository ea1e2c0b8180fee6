#pragma once
// One event listener as the module host keeps it. The host calls it through
// call() from any sending thread, outside the host's lock; close() (the
// listener's removal) marks it closed and then waits until calls in flight on
// other threads have returned, so once close() returns the listener never
// runs again and whatever it captured may go. A call on the closing thread
// itself (a listener that removes itself) is not waited for. Calls that come
// after close() are dropped. The wait is not tracked by the WorkTracker: it
// lasts only as long as the listener call it waits for.
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "platform/foundation/Mutex.h"

namespace platform {

struct ModuleEvent;

class EventListenerSlot {
public:
  using Listener = std::function<void(const ModuleEvent&)>;

  explicit EventListenerSlot(Listener listener) : listener_(std::move(listener)) {}
  EventListenerSlot(const EventListenerSlot&) = delete;
  EventListenerSlot& operator=(const EventListenerSlot&) = delete;

  // Runs the listener unless the slot is closed; false when it did not run.
  bool call(const ModuleEvent& event) EXCLUDES(mutex_);
  void close() EXCLUDES(mutex_);

private:
  bool othersInFlightLocked() const REQUIRES(mutex_);

  const Listener listener_;
  mutable Mutex mutex_;
  std::condition_variable_any returned_;
  bool closed_ GUARDED_BY(mutex_) = false;
  // One entry per call in flight: the calling thread.
  std::vector<std::thread::id> callers_ GUARDED_BY(mutex_);
};

}  // namespace platform

#pragma once
// One listener as every list of listeners in the platform keeps it (module
// events, shared-object events, log lines, notification observers, recorded
// calls, brownfield messages). The list calls it through call() from any
// thread, from a snapshot taken under the list's lock but outside that lock;
// close() (the listener's removal) marks it closed and then waits until calls
// in flight on other threads have returned, so once close() returns the
// listener never runs again and whatever it captured may go. A call on the
// closing thread itself (a listener that removes itself, or one that another
// listener of the same delivery removes) is not waited for. Calls that come
// after close() are dropped. The wait is not tracked by the WorkTracker: it
// lasts only as long as the listener call it waits for.
#include <condition_variable>
#include <functional>
#include <utility>
#include <vector>

#include "platform/locking/Mutex.h"

namespace platform {

// The in-flight bookkeeping of a ListenerSlot, apart from its signature.
class ListenerGate {
public:
  ListenerGate() = default;
  ListenerGate(const ListenerGate&) = delete;
  ListenerGate& operator=(const ListenerGate&) = delete;

  // enter() is false when the gate is closed; every true enter() is matched
  // by one leave() on the same thread. A leave() without an enter() on its
  // thread stops the process with a message.
  bool enter() EXCLUDES(mutex_);
  void leave() EXCLUDES(mutex_);
  void close() EXCLUDES(mutex_);

  // For tests: runs on the closing thread, outside the gate's lock, each time
  // close() is about to block for a call in flight on another thread.
  static void setCloseBlocksHook(void (*hook)());

private:
  bool othersInFlightLocked() const REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::condition_variable_any returned_;
  bool closed_ GUARDED_BY(mutex_) = false;
  // One entry per call in flight: the calling thread's identity.
  std::vector<const void*> callers_ GUARDED_BY(mutex_);
};

template <class... Args>
class ListenerSlot {
public:
  using Listener = std::function<void(Args...)>;

  explicit ListenerSlot(Listener listener) : listener_(std::move(listener)) {}
  ListenerSlot(const ListenerSlot&) = delete;
  ListenerSlot& operator=(const ListenerSlot&) = delete;

  // Runs the listener unless the slot is closed; false when it did not run.
  bool call(Args... args) {
    if (!listener_ || !gate_.enter()) return false;
    struct Leave {
      ListenerGate& gate;
      ~Leave() { gate.leave(); }
    } leave{gate_};
    listener_(std::forward<Args>(args)...);
    return true;
  }
  void close() { gate_.close(); }

private:
  const Listener listener_;
  ListenerGate gate_;
};

}  // namespace platform

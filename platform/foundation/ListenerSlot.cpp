/*
 * Implements the gate of each ListenerSlot. enter records the calling thread's identity under the
 * mutex, and leave removes one such record and wakes waiters. close marks the gate closed, then
 * blocks until no record from another thread remains. A test hook may run each time close would
 * block.
 */
#include "platform/foundation/ListenerSlot.h"

#include <algorithm>
#include <atomic>

#include "platform/dispatch/Fatal.h"

namespace platform {
namespace {

// A thread's identity without <thread>: the address of a thread-local.
const void* thisThread() {
  thread_local const char marker = 0;
  return &marker;
}

std::atomic<void (*)()> closeBlocksHook{nullptr};

}  // namespace

void ListenerGate::setCloseBlocksHook(void (*hook)()) { closeBlocksHook = hook; }

bool ListenerGate::enter() {
  MutexLock lock(mutex_);
  if (closed_) return false;
  // One entry per call, so a thread that re-enters the same listener is listed twice and needs two
  // leaves.
  callers_.push_back(thisThread());
  return true;
}

void ListenerGate::leave() {
  MutexLock lock(mutex_);
  auto caller = std::find(callers_.begin(), callers_.end(), thisThread());
  if (caller == callers_.end()) {
    lock.unlock();
    fatalError("ListenerGate::leave: no call of this listener is in flight on this thread");
  }
  callers_.erase(caller);
  returned_.notify_all();
}

bool ListenerGate::othersInFlightLocked() const {
  const void* self = thisThread();
  return std::any_of(callers_.begin(), callers_.end(), [&](const void* id) { return id != self; });
}

void ListenerGate::close() {
  MutexLock lock(mutex_);
  closed_ = true;
  while (othersInFlightLocked()) {
    if (auto hook = closeBlocksHook.load()) {
      lock.unlock();
      hook();
      lock.lock();
      // The hook may have let the other calls return already, and their notify would then be
      // missed by a wait.
      if (!othersInFlightLocked()) break;
    }
    returned_.wait(lock);
  }
}

}  // namespace platform

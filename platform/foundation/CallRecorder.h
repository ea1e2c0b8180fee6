#pragma once
// What a recording stand-in was asked, in order. record() appends under the
// recorder's lock and then tells the listeners (a ListenerList), in
// registration order, on the recording thread and outside the lock, so a
// listener may record into any recorder (tests merge several into one
// sequence this way). Safe from any thread. Recorders are process-wide and
// live for the process.
#include <utility>
#include <vector>

#include "platform/foundation/ListenerList.h"
#include "platform/locking/Mutex.h"

namespace platform {

template <class T>
class CallRecorder {
public:
  using Listener = typename ListenerList<const T&>::Listener;

  void record(T call) {
    {
      MutexLock lock(mutex_);
      calls_.push_back(call);
    }
    listeners_.notify(call);
  }

  std::vector<T> calls() const {
    MutexLock lock(mutex_);
    return calls_;
  }

  void clear() {
    MutexLock lock(mutex_);
    calls_.clear();
  }

  Subscription addListener(Listener listener) { return listeners_.add(std::move(listener)); }

private:
  mutable Mutex mutex_;
  std::vector<T> calls_ GUARDED_BY(mutex_);
  ListenerList<const T&> listeners_;
};

}  // namespace platform

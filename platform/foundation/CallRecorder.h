#pragma once
// What a recording stand-in was asked, in order. record() appends under the
// recorder's lock and then tells the listeners, in registration order, on the
// recording thread and outside the lock, so a listener may record into any
// recorder (tests merge several into one sequence this way). Safe from any
// thread. Recorders are process-wide and live for the process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Subscription.h"
#include "platform/foundation/Mutex.h"

namespace platform {

template <class T>
class CallRecorder {
public:
  using Listener = std::function<void(const T&)>;

  void record(T call) {
    std::vector<std::shared_ptr<Listener>> listeners;
    {
      MutexLock lock(mutex_);
      calls_.push_back(call);
      for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) (*listener)(call);
  }

  std::vector<T> calls() const {
    MutexLock lock(mutex_);
    return calls_;
  }

  void clear() {
    MutexLock lock(mutex_);
    calls_.clear();
  }

  Subscription addListener(Listener listener) {
    MutexLock lock(mutex_);
    const auto id = nextId_++;
    listeners_.emplace(id, std::make_shared<Listener>(std::move(listener)));
    return Subscription([this, id] {
      MutexLock lock(mutex_);
      listeners_.erase(id);
    });
  }

private:
  mutable Mutex mutex_;
  std::vector<T> calls_ GUARDED_BY(mutex_);
  std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_ GUARDED_BY(mutex_);
  std::uint64_t nextId_ GUARDED_BY(mutex_) = 1;
};

}  // namespace platform

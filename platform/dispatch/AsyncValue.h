#pragma once
// A value that one side sets once and others wait for: the result of a task
// (an `await` on it is wait()). The wait is tracked, so settle() sees a task
// that awaits as blocked. Copies share one value.
#include <memory>
#include <optional>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/WorkTracker.h"
#include "platform/locking/Mutex.h"

namespace platform {

template <class T>
class AsyncValue {
  struct State {
    Mutex mutex ACQUIRED_BEFORE(WorkTracker::mutex);
    TrackedCondition ready{mutex};
    std::optional<T> value GUARDED_BY(mutex);
  };

public:
  AsyncValue() : state_(std::make_shared<State>()) {}

  // The first set wins; later ones are ignored.
  void set(T value) const {
    MutexLock lock(state_->mutex);
    if (state_->value) return;
    state_->value = std::move(value);
    state_->ready.notifyAll();
  }
  T wait() const {
    MutexLock lock(state_->mutex);
    state_->ready.wait(lock, [this]() REQUIRES(state_->mutex) { return state_->value.has_value(); });
    return *state_->value;
  }
  std::optional<T> peek() const {
    MutexLock lock(state_->mutex);
    return state_->value;
  }

private:
  std::shared_ptr<State> state_;
};

// Runs `body` as a task on the shared executor; its result can be awaited.
template <class F>
auto runTask(F body) -> AsyncValue<decltype(body())> {
  AsyncValue<decltype(body())> result;
  spawnTask([result, body = std::move(body)]() mutable { result.set(body()); });
  return result;
}

}  // namespace platform

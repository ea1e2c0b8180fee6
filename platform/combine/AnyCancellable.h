#pragma once
// Combine's type-erased cancellable: it runs its cancel action once, on the
// first cancel() or when it is destroyed, whichever comes first, on the
// thread that does so. Movable, not copyable. cancel() may be called from
// any thread; the action runs outside the cancellable's lock, and once any
// cancel() has returned the action has run (or is running on the thread
// that won).
#include <functional>

#include "platform/locking/Mutex.h"

namespace platform::combine {

class AnyCancellable {
public:
  AnyCancellable() = default;
  explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  AnyCancellable(AnyCancellable&& other) noexcept;
  AnyCancellable& operator=(AnyCancellable&& other) noexcept;
  AnyCancellable(const AnyCancellable&) = delete;
  AnyCancellable& operator=(const AnyCancellable&) = delete;
  ~AnyCancellable() { cancel(); }

  void cancel() EXCLUDES(mutex_);

private:
  std::function<void()> take() EXCLUDES(mutex_);

  Mutex mutex_;
  std::function<void()> cancel_ GUARDED_BY(mutex_);
};

}  // namespace platform::combine

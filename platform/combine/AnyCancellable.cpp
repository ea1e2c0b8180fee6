/*
 * Moves and cancellation both go through take(), which swaps the action out under the lock, so at
 * most one caller gets it and runs it.
 */
#include "platform/combine/AnyCancellable.h"

#include <utility>

namespace platform::combine {

AnyCancellable::AnyCancellable(AnyCancellable&& other) noexcept : cancel_(other.take()) {}

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept {
  if (this != &other) {
    // Runs this object's current action before taking over the other's.
    cancel();
    auto action = other.take();
    MutexLock lock(mutex_);
    cancel_ = std::move(action);
  }
  return *this;
}

std::function<void()> AnyCancellable::take() {
  MutexLock lock(mutex_);
  return std::exchange(cancel_, nullptr);
}

void AnyCancellable::cancel() {
  if (auto action = take()) action();
}

}  // namespace platform::combine

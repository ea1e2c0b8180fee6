#pragma once
// A registration that cancels itself when destroyed (observers, listeners,
// event handlers). Movable, not copyable; cancel() may be called early and is
// idempotent. The cancel action runs on the thread that destroys or cancels.
#include <functional>
#include <utility>

namespace platform {

class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto action = std::exchange(cancel_, nullptr)) action();
  }
  explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
  std::function<void()> cancel_;
};

}  // namespace platform

#pragma once
// Hops to the main thread and waits for the result (an `await MainActor.run`).
// From the main thread itself the body runs inline. From anywhere else it is
// posted to the main queue and the caller blocks in a tracked wait, so
// settle() sees it as blocked until the main queue is pumped.
#include <type_traits>

#include "platform/dispatch/AsyncValue.h"
#include "platform/dispatch/MainQueue.h"

namespace platform {

template <class F>
auto runOnMainActor(F body) -> decltype(body()) {
  using Result = decltype(body());
  if (MainThread::isCurrent()) return body();
  if constexpr (std::is_void_v<Result>) {
    AsyncValue<bool> done;
    MainQueue::shared().post([done, body = std::move(body)]() mutable {
      body();
      done.set(true);
    });
    done.wait();
  } else {
    AsyncValue<Result> result;
    MainQueue::shared().post([result, body = std::move(body)]() mutable { result.set(body()); });
    return result.wait();
  }
}

}  // namespace platform

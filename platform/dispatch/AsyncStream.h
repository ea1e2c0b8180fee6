#pragma once
// An asynchronous stream: values yielded by a producer, consumed in order by
// next(), which blocks (a tracked wait) until a value arrives or the stream
// is finished. The stream ends when the producer finishes it, when its
// consumer goes away (the producer can see that and drop it), or when the
// simulated system shuts down (finishAllStreams), so that never-cancelled
// tasks iterating a stream end and processes exit cleanly.
//
// Lock order: a producer's own lock, then the streams' registry (make) or a
// stream's lock (yield, finish), then the work tracker's lock (a tracked
// wait being woken); the stream's lock says ACQUIRED_BEFORE(WorkTracker::mutex),
// a producer's says so for the locks it can name. Producers may hold their
// lock while they make, yield or finish (the live-activity service does, to
// keep one order across subscribers); finishAllStreams lets go of the
// registry before it takes any stream's lock.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/WorkTracker.h"
#include "platform/locking/Mutex.h"

namespace platform {

namespace detail {
class FinishableStream {
public:
  virtual ~FinishableStream() = default;
  virtual void finish() = 0;
};
void registerStream(const std::shared_ptr<FinishableStream>& stream);
}  // namespace detail

// Finishes every stream that exists now and every stream made later.
void finishAllStreams();
bool streamsShutDown();

template <class T>
class AsyncStream {
  struct State final : detail::FinishableStream {
    Mutex mutex ACQUIRED_BEFORE(WorkTracker::mutex);
    TrackedCondition changed{mutex};
    std::deque<T> values GUARDED_BY(mutex);
    bool finished GUARDED_BY(mutex) = false;
    bool consumerGone GUARDED_BY(mutex) = false;

    void finish() override {
      MutexLock lock(mutex);
      finished = true;
      changed.notifyAll();
    }
  };

public:
  class Continuation {
  public:
    Continuation() = default;
    // Returns false when the stream has ended (the value is dropped).
    bool yield(T value) const {
      if (!state_) return false;
      MutexLock lock(state_->mutex);
      if (state_->finished || state_->consumerGone) return false;
      state_->values.push_back(std::move(value));
      state_->changed.notifyAll();
      return true;
    }
    void finish() const {
      if (state_) state_->finish();
    }
    bool isTerminated() const {
      if (!state_) return true;
      MutexLock lock(state_->mutex);
      return state_->finished || state_->consumerGone;
    }

  private:
    friend class AsyncStream;
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  static std::pair<AsyncStream, Continuation> make() {
    auto state = std::make_shared<State>();
    detail::registerStream(state);
    if (streamsShutDown()) state->finish();
    return {AsyncStream(state), Continuation(state)};
  }

  AsyncStream(AsyncStream&&) noexcept = default;
  AsyncStream& operator=(AsyncStream&&) noexcept = default;
  AsyncStream(const AsyncStream&) = delete;
  AsyncStream& operator=(const AsyncStream&) = delete;
  ~AsyncStream() {
    if (!state_) return;
    MutexLock lock(state_->mutex);
    state_->consumerGone = true;
  }

  // The next value, or none once the stream has ended and is drained.
  std::optional<T> next() {
    MutexLock lock(state_->mutex);
    state_->changed.wait(lock, [this]() REQUIRES(state_->mutex) { return !state_->values.empty() || state_->finished; });
    if (state_->values.empty()) return std::nullopt;
    T value = std::move(state_->values.front());
    state_->values.pop_front();
    return value;
  }

private:
  explicit AsyncStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace platform

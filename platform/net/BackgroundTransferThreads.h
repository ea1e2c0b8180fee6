#pragma once
// The threads on which the background transfer service performs its
// transfers, one per transfer. They belong to this object: each is joined,
// by a later start() once it has ended or by shutdown(), and none is ever
// detached. A thread counts as running from start() until its body has
// returned or thrown, so a waiter is never left waiting by a body that threw.
// shutdown() raises the cancel flag that the bodies poll, waits for every
// body to end, joins every thread and refuses later starts. Safe from any
// thread but the started ones (a wait there would wait for itself).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <optional>
#include <thread>

#include "platform/locking/Mutex.h"

namespace platform {

class BackgroundTransferThreads {
public:
  BackgroundTransferThreads() = default;
  ~BackgroundTransferThreads() { shutdown(); }
  BackgroundTransferThreads(const BackgroundTransferThreads&) = delete;
  BackgroundTransferThreads& operator=(const BackgroundTransferThreads&) = delete;

  // Runs `body` on a new thread; false, without running it, after shutdown
  // began or when no thread can be made.
  bool start(std::function<void()> body) EXCLUDES(mutex_);
  // Waits until no body runs, or until `deadline`; tells whether none runs.
  bool waitUntilIdle(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) EXCLUDES(mutex_);
  void shutdown() EXCLUDES(mutex_);
  const std::atomic<bool>& cancelled() const { return cancelled_; }

private:
  using Handle = std::list<std::thread>::iterator;
  void ended(Handle self) EXCLUDES(mutex_);
  void joinEnded() EXCLUDES(mutex_);

  Mutex mutex_;
  std::condition_variable_any idle_;
  std::list<std::thread> running_ GUARDED_BY(mutex_);
  std::list<std::thread> ended_ GUARDED_BY(mutex_);  // bodies done, not yet joined
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform

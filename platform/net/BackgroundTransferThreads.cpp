#include "platform/net/BackgroundTransferThreads.h"

#include <system_error>

namespace platform {

bool BackgroundTransferThreads::start(std::function<void()> body) {
  joinEnded();
  MutexLock lock(mutex_);
  if (stopping_) return false;
  const Handle self = running_.emplace(running_.end());
  try {
    // Made under the lock, so the thread's end (which takes it) finds its
    // handle in place.
    *self = std::thread([this, self, body = std::move(body)] {
      struct EndGuard {
        BackgroundTransferThreads* threads;
        Handle self;
        ~EndGuard() { threads->ended(self); }
      } guard{this, self};
      try {
        body();
      } catch (...) {
        // The body reports its own failures; a throw must not end the process.
      }
    });
  } catch (const std::system_error&) {
    running_.erase(self);
    return false;
  }
  return true;
}

void BackgroundTransferThreads::ended(Handle self) {
  MutexLock lock(mutex_);
  ended_.splice(ended_.end(), running_, self);
  idle_.notify_all();
}

void BackgroundTransferThreads::joinEnded() {
  std::list<std::thread> ended;
  {
    MutexLock lock(mutex_);
    ended.swap(ended_);
  }
  for (auto& thread : ended) thread.join();
}

bool BackgroundTransferThreads::waitUntilIdle(std::optional<std::chrono::steady_clock::time_point> deadline) {
  {
    MutexLock lock(mutex_);
    while (!running_.empty()) {
      if (!deadline) {
        idle_.wait(lock);
      } else if (idle_.wait_until(lock, *deadline) == std::cv_status::timeout) {
        if (!running_.empty()) return false;
      }
    }
  }
  joinEnded();
  return true;
}

void BackgroundTransferThreads::shutdown() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    cancelled_ = true;
  }
  waitUntilIdle();
}

}  // namespace platform

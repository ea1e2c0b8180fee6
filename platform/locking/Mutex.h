#pragma once
// A mutex that clang's thread-safety analysis understands, and its scoped
// lock. MutexLock can be released and taken again, so it also serves
// std::condition_variable_any (which calls unlock() and lock() on it).
// Neither is recursive; taking a Mutex twice on one thread deadlocks.
#include <mutex>

#include "platform/locking/ThreadAnnotations.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    mutex_.unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace platform

#pragma once
// The main queue and the main thread. The main thread is bound once,
// explicitly, where the process starts (the runner's main, the test
// environment, a host's start-up) with bindToCurrentThread(); until then it
// is the thread that ran static initialisation. Nothing binds it lazily, so
// a first use from a worker does not move it. Tasks posted to the main queue
// run on that thread, one at a time in posting order, when it pumps the
// queue: tests and the runner pump with runUntilIdle() or through settle()
// (see Idle.h). Pumping from another thread is a fatal error.
#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/dispatch/TaskQueue.h"
#include "platform/dispatch/ThreadRestriction.h"
#include "platform/locking/Mutex.h"

namespace platform {

// isCurrent() is lock-free: crash handlers may call it.
class MainThread {
public:
  // Once, where the process starts, before other threads use the platform.
  static void bindToCurrentThread();
  static bool isCurrent();
};

class MainQueue final : public TaskQueue {
public:
  static MainQueue& shared();

  void post(Task task) override;
  std::string label() const override { return "com.apple.main-thread"; }
  bool isCurrent() const override { return MainThread::isCurrent(); }

  // Main thread only (checked). Runs queued tasks until none is left,
  // including tasks that the run tasks post; returns how many ran.
  MAIN_THREAD_ONLY std::size_t runUntilIdle();
  // Main thread only (checked). Runs the first queued task, if any. Only
  // tests use it.
  MAIN_THREAD_ONLY bool runOne();

private:
  MainQueue() = default;
  bool runNext();
  mutable Mutex mutex_;
  std::deque<Task> tasks_ GUARDED_BY(mutex_);
};

}  // namespace platform

#include "platform/dispatch/MainQueue.h"

#include <atomic>
#include <thread>

#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {

// Atomic rather than locked: crash handlers ask isCurrent() from a signal.
std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};  // the thread that runs static initialisation

}  // namespace

void MainThread::bindToCurrentThread() { mainThreadId.store(std::this_thread::get_id()); }

bool MainThread::isCurrent() { return mainThreadId.load() == std::this_thread::get_id(); }

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void MainQueue::post(Task task) {
  WorkTracker::begin();
  {
    MutexLock lock(mutex_);
    // The main queue is the top of the main thread: a platform exception
    // that escapes a task is uncaught.
    tasks_.push_back([task = std::move(task)] { runAtThreadTop(task); });
  }
  WorkTracker::notifyChange();
}

bool MainQueue::runOne() {
  Task task;
  {
    MutexLock lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  {
    CountedWorkScope scope;
    task();
    task = nullptr;  // release captures before the work counts as done
  }
  WorkTracker::end();
  return true;
}

std::size_t MainQueue::runUntilIdle() {
  std::size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

bool MainQueue::empty() const {
  MutexLock lock(mutex_);
  return tasks_.empty();
}

}  // namespace platform

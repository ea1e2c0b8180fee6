#include "platform/dispatch/MainQueue.h"

#include <atomic>
#include <string>
#include <thread>

#include "platform/crash/UncaughtExceptionHandler.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {

// Atomic rather than locked: crash handlers ask isCurrent() from a signal.
std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};  // the thread that runs static initialisation

}  // namespace

void MainThread::bindToCurrentThread() { mainThreadId.store(std::this_thread::get_id()); }

bool MainThread::isCurrent() { return mainThreadId.load() == std::this_thread::get_id(); }

MainQueue& MainQueue::shared() {
  // Shared-owned like every queue, and never destroyed.
  static auto* queue = new std::shared_ptr<MainQueue>(new MainQueue);
  return **queue;
}

void MainQueue::post(Task task) {
  WorkTracker::begin();
  {
    MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  WorkTracker::notifyChange();
}

bool MainQueue::runOne() {
  CHECK_ON_MAIN_THREAD();
  return runNext();
}

bool MainQueue::runNext() {
  Task task;
  {
    MutexLock lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // The main queue is the top of the main thread: an exception that escapes
  // a task is uncaught, once the task's unit has ended, as on every queue.
  runAtThreadTop([&] {
    CountedTaskGuard guard;  // ends the unit also when the task throws
    task();
    task = nullptr;  // release captures before the work counts as done
  });
  return true;
}

std::size_t MainQueue::runUntilIdle() {
  CHECK_ON_MAIN_THREAD();
  std::size_t ran = 0;
  while (runNext()) ++ran;
  return ran;
}

}  // namespace platform

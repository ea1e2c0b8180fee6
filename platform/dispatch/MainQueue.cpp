#include "platform/dispatch/MainQueue.h"

#include <atomic>
#include <thread>

#include "platform/dispatch/WorkTracker.h"

namespace platform {
namespace {

std::mutex mainThreadMutex;
std::thread::id mainThreadId = std::this_thread::get_id();  // the thread that runs static initialisation

}  // namespace

void MainThread::bindToCurrentThread() {
  std::lock_guard lock(mainThreadMutex);
  mainThreadId = std::this_thread::get_id();
}

bool MainThread::isCurrent() {
  std::lock_guard lock(mainThreadMutex);
  return mainThreadId == std::this_thread::get_id();
}

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void MainQueue::post(Task task) {
  WorkTracker::begin();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  WorkTracker::notifyChange();
}

bool MainQueue::runOne() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  task = nullptr;  // release captures before the work counts as done
  WorkTracker::end();
  return true;
}

std::size_t MainQueue::runUntilIdle() {
  std::size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

bool MainQueue::empty() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty();
}

}  // namespace platform

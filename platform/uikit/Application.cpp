/*
 * Implements the process-wide application object. One mutex guards its state, protected-data flag,
 * delegate, window lists and background-task table, and each accessor takes that mutex for its one
 * read or write. Windows are held weakly, so the lists report only windows their owners still
 * keep. Background tasks are numbered from a counter and kept in an ordered map, which is why
 * expiration posts their handlers in the order the tasks began.
 */
#include "platform/uikit/Application.h"

#include <algorithm>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadChecker.h"

namespace platform {

std::string applicationStateName(ApplicationState state) {
  switch (state) {
    case ApplicationState::Active: return "active";
    case ApplicationState::Inactive: return "inactive";
    case ApplicationState::Background: return "background";
  }
  // Reached only for a value outside the three enumerators.
  VERIFY_NOT_REACHED(state);
}

// The main thread is bound where the process starts, never here: a first use
// from a worker must not move it.
Application::Application() = default;

Application& Application::shared() {
  // Created on the first call and never deleted, so it stays usable while other static objects are
  // being destroyed.
  static Application* app = new Application;
  return *app;
}

ApplicationState Application::state() const {
  MutexLock lock(mutex_);
  return state_;
}
void Application::setState(ApplicationState state) {
  MutexLock lock(mutex_);
  state_ = state;
}
bool Application::isProtectedDataAvailable() const {
  MutexLock lock(mutex_);
  return protectedDataAvailable_;
}
void Application::setProtectedDataAvailable(bool available) {
  MutexLock lock(mutex_);
  protectedDataAvailable_ = available;
}
std::shared_ptr<RuntimeObject> Application::delegate() const {
  MutexLock lock(mutex_);
  return delegate_;
}
void Application::setDelegate(std::shared_ptr<RuntimeObject> delegate) {
  MutexLock lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<Window> Application::keyWindow() const {
  CHECK_ON_MAIN_THREAD();
  MutexLock lock(mutex_);
  return keyWindow_.lock();
}

// Dead windows and any earlier entry for this window are dropped before it is appended, so each
// window appears once and the latest key window comes last. A null window clears the key window
// and only prunes the list.
void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  MutexLock lock(mutex_);
  keyWindow_ = window;
  std::erase_if(windows_, [&](const std::weak_ptr<Window>& w) {
    auto held = w.lock();
    return !held || held == window;
  });
  if (window) windows_.push_back(window);
}

// Windows whose owners have released them are left out of the result but not removed from
// windows_.
std::vector<std::shared_ptr<Window>> Application::windows() const {
  MutexLock lock(mutex_);
  std::vector<std::shared_ptr<Window>> list;
  for (const auto& w : windows_) {
    if (auto held = w.lock()) list.push_back(std::move(held));
  }
  return list;
}

BackgroundTaskIdentifier Application::beginBackgroundTask(const std::string& name,
                                                          std::function<void()> expirationHandler) {
  MutexLock lock(mutex_);
  // Identifiers start at 1 and only grow, so kInvalidBackgroundTask (0) is not handed out and an
  // ended task's number is not reused.
  const auto id = nextTask_++;
  tasks_.emplace(id, RunningTask{name, std::move(expirationHandler)});
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  MutexLock lock(mutex_);
  // Ending an unknown or already ended identifier does nothing.
  tasks_.erase(identifier);
}

std::vector<BackgroundTaskInfo> Application::backgroundTasks() const {
  MutexLock lock(mutex_);
  std::vector<BackgroundTaskInfo> list;
  for (const auto& [id, task] : tasks_) list.push_back({id, task.name});
  return list;
}

void Application::expireBackgroundTasks() {
  // Handlers are copied under the lock and posted after it is released. Tasks without a handler
  // are skipped, and the map's key order is the order in which the tasks began.
  std::vector<std::function<void()>> handlers;
  {
    MutexLock lock(mutex_);
    for (const auto& [id, task] : tasks_) {
      if (task.expiration) handlers.push_back(task.expiration);
    }
  }
  for (auto& handler : handlers) MainQueue::shared().post(handler);
}

}  // namespace platform

#include "platform/uikit/Application.h"

#include "platform/dispatch/MainQueue.h"

namespace platform {

Application::Application() { MainThread::bindToCurrentThread(); }

Application& Application::shared() {
  static Application* app = new Application;
  return *app;
}

ApplicationState Application::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}
void Application::setState(ApplicationState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}
bool Application::isProtectedDataAvailable() const {
  std::lock_guard lock(mutex_);
  return protectedDataAvailable_;
}
void Application::setProtectedDataAvailable(bool available) {
  std::lock_guard lock(mutex_);
  protectedDataAvailable_ = available;
}
std::shared_ptr<RuntimeObject> Application::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}
void Application::setDelegate(std::shared_ptr<RuntimeObject> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

BackgroundTaskIdentifier Application::beginBackgroundTask(const std::string& name,
                                                          std::function<void()> expirationHandler) {
  std::lock_guard lock(mutex_);
  const auto id = nextTask_++;
  tasks_.emplace(id, RunningTask{name, std::move(expirationHandler)});
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  std::lock_guard lock(mutex_);
  tasks_.erase(identifier);
}

std::vector<BackgroundTaskInfo> Application::backgroundTasks() const {
  std::lock_guard lock(mutex_);
  std::vector<BackgroundTaskInfo> list;
  for (const auto& [id, task] : tasks_) list.push_back({id, task.name});
  return list;
}

void Application::expireBackgroundTasks() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, task] : tasks_) {
      if (task.expiration) handlers.push_back(task.expiration);
    }
  }
  for (auto& handler : handlers) MainQueue::shared().post(handler);
}

}  // namespace platform

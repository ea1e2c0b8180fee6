#pragma once
// The application object. Creating it does not bind the main thread (see
// MainThread in MainQueue.h: that happens where the process starts). Its state,
// protected-data flag and delegate are set by the simulated system (tests,
// the runner). Background tasks: the system grants each a number; a test can
// expire them, which runs their expiration handlers on the main queue, in
// the order the tasks began. State is safe from any thread; handlers are
// called outside the lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/locking/Mutex.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/Scene.h"

namespace platform {

enum class ApplicationState { Active, Inactive, Background };
// "active", "inactive" or "background", as reports and payloads name the
// state.
std::string applicationStateName(ApplicationState state);

using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

struct BackgroundTaskInfo {
  BackgroundTaskIdentifier identifier;
  std::string name;
};

class Window;

class Application {
public:
  static Application& shared();

  ApplicationState state() const;
  void setState(ApplicationState state);
  bool isProtectedDataAvailable() const;
  void setProtectedDataAvailable(bool available);

  std::shared_ptr<RuntimeObject> delegate() const;
  void setDelegate(std::shared_ptr<RuntimeObject> delegate);

  // The key window and every window that was made key and visible (held
  // weakly: a window lives as long as its owner keeps it). Main thread only.
  MAIN_THREAD_ONLY std::shared_ptr<Window> keyWindow() const;
  void setKeyWindow(const std::shared_ptr<Window>& window);
  std::vector<std::shared_ptr<Window>> windows() const;

  // The connected scenes, in connection order (window scenes are
  // WindowScene objects); Scene keeps the list. Main thread only.
  MAIN_THREAD_ONLY std::vector<std::shared_ptr<Scene>> connectedScenes() const {
    CHECK_ON_MAIN_THREAD();
    return Scene::connectedScenes();
  }

  BackgroundTaskIdentifier beginBackgroundTask(const std::string& name, std::function<void()> expirationHandler);
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  std::vector<BackgroundTaskInfo> backgroundTasks() const;
  // The system's time is up: every running task's expiration handler is
  // posted to the main queue. The tasks stay listed until ended.
  void expireBackgroundTasks();

private:
  Application();
  struct RunningTask {
    std::string name;
    std::function<void()> expiration;
  };

  mutable Mutex mutex_;
  ApplicationState state_ GUARDED_BY(mutex_) = ApplicationState::Inactive;
  bool protectedDataAvailable_ GUARDED_BY(mutex_) = true;
  std::shared_ptr<RuntimeObject> delegate_ GUARDED_BY(mutex_);
  std::weak_ptr<Window> keyWindow_ GUARDED_BY(mutex_);
  std::vector<std::weak_ptr<Window>> windows_ GUARDED_BY(mutex_);
  BackgroundTaskIdentifier nextTask_ GUARDED_BY(mutex_) = 1;
  std::map<BackgroundTaskIdentifier, RunningTask> tasks_ GUARDED_BY(mutex_);
};

}  // namespace platform

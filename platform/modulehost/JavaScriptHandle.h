#pragma once
// The JavaScript side of a module host, for tests and the scenario runner:
// calls functions by their JavaScript names ("Module.function") and listens
// to events as the JavaScript layer would. Events are recorded in arrival
// order and can also be passed to a callback, on the sending thread. The
// handle's listeners capture the handle itself: its subscriptions are its
// last members, so they are cancelled first when it goes, and a cancelled
// listener never runs after its cancel returns (see ModuleHost), so no event
// reaches a handle that is being destroyed. Listen before events may arrive
// from other threads: listening is not safe against concurrent calls.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/locking/Mutex.h"
#include "platform/modulehost/ModuleHost.h"

namespace platform {

class JavaScriptHandle {
public:
  explicit JavaScriptHandle(std::shared_ptr<ModuleHost> host);

  // "Module.function"; a name without a dot rejects at once.
  std::shared_ptr<PendingCall> call(const std::string& qualifiedName, const Value& arguments = Value::array());

  // Listens to every event of every module from now on.
  void listenToAllEvents(ModuleHost::EventListener onEvent = nullptr);
  // Starts observing each module the host has now, as the JavaScript layer's
  // listeners would (their observing hooks run); held as long as the handle.
  void observeEveryModule();
  // Listens to one module's events (starts its observing).
  void listen(const std::string& moduleName);

  std::vector<ModuleEvent> events() const EXCLUDES(mutex_);
  std::vector<ModuleEvent> events(const std::string& module, const std::string& name) const EXCLUDES(mutex_);
  void clearEvents() EXCLUDES(mutex_);

  const std::shared_ptr<ModuleHost>& host() const { return host_; }

private:
  void record(const ModuleEvent& event) EXCLUDES(mutex_);

  std::shared_ptr<ModuleHost> host_;
  ModuleHost::EventListener onEvent_;  // set before the first subscription
  mutable Mutex mutex_;
  std::vector<ModuleEvent> events_ GUARDED_BY(mutex_);
  // Last, so they are cancelled before anything their listeners touch goes.
  std::vector<Subscription> subscriptions_;
};

}  // namespace platform

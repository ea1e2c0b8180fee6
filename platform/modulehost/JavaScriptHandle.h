#pragma once
// The JavaScript side of a module host, for tests and the scenario runner:
// calls functions by their JavaScript names ("Module.function") and listens
// to events as the JavaScript layer would. Events are recorded in arrival
// order and can also be passed to a callback.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/modulehost/ModuleHost.h"
#include "platform/foundation/Mutex.h"

namespace platform {

class JavaScriptHandle {
public:
  explicit JavaScriptHandle(std::shared_ptr<ModuleHost> host);

  // "Module.function"; a name without a dot rejects at once.
  std::shared_ptr<PendingCall> call(const std::string& qualifiedName, const Value& arguments = Value::array());

  // Listens to every event of every module from now on.
  void listenToAllEvents(ModuleHost::EventListener onEvent = nullptr);
  // Listens to one module's events (starts its observing).
  void listen(const std::string& moduleName);

  std::vector<ModuleEvent> events() const;
  std::vector<ModuleEvent> events(const std::string& module, const std::string& name) const;
  void clearEvents();

  const std::shared_ptr<ModuleHost>& host() const { return host_; }

private:
  void record(const ModuleEvent& event);

  std::shared_ptr<ModuleHost> host_;
  ModuleHost::EventListener onEvent_;
  std::vector<Subscription> subscriptions_;
  mutable Mutex mutex_;
  std::vector<ModuleEvent> events_ GUARDED_BY(mutex_);
};

}  // namespace platform

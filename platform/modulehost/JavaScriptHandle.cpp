/*
 * Forwards JavaScript-style calls to the host and records events from the host's listeners. Every
 * listener added is kept in subscriptions_, and record appends under the lock, then runs the
 * callback outside it.
 */
#include "platform/modulehost/JavaScriptHandle.h"

namespace platform {

JavaScriptHandle::JavaScriptHandle(std::shared_ptr<ModuleHost> host) : host_(std::move(host)) {}

std::shared_ptr<PendingCall> JavaScriptHandle::call(const std::string& qualifiedName, const Value& arguments) {
  const auto dot = qualifiedName.find('.');
  // Example: "Mod.fn" splits at 3 into "Mod" and "fn"; "Mod", ".fn" and "Mod." reject at once
  // without reaching the host.
  if (dot == std::string::npos || dot == 0 || dot + 1 == qualifiedName.size()) {
    auto call = std::make_shared<PendingCall>();
    call->settle(CallOutcome::rejected("ERR_FUNCTION_NOT_FOUND", "Expected \"Module.function\", got \"" + qualifiedName + "\""));
    return call;
  }
  return host_->call(qualifiedName.substr(0, dot), qualifiedName.substr(dot + 1), arguments);
}

void JavaScriptHandle::listenToAllEvents(ModuleHost::EventListener onEvent) {
  onEvent_ = std::move(onEvent);
  // Events are recorded through this empty-name subscription; the per-module listeners added next
  // do nothing themselves and only start each module's observing.
  subscriptions_.push_back(host_->addEventListener("", [this](const ModuleEvent& e) { record(e); }));
  observeEveryModule();
}

void JavaScriptHandle::observeEveryModule() {
  for (const auto& name : host_->moduleNames()) {
    subscriptions_.push_back(host_->addEventListener(name, [](const ModuleEvent&) {}));
  }
}

void JavaScriptHandle::listen(const std::string& moduleName) {
  subscriptions_.push_back(host_->addEventListener(moduleName, [this](const ModuleEvent& e) { record(e); }));
}

void JavaScriptHandle::record(const ModuleEvent& event) {
  {
    MutexLock lock(mutex_);
    events_.push_back(event);
  }
  // Called after the lock is released, so the callback may call events() without deadlocking.
  if (onEvent_) onEvent_(event);
}

std::vector<ModuleEvent> JavaScriptHandle::events() const {
  MutexLock lock(mutex_);
  return events_;
}

std::vector<ModuleEvent> JavaScriptHandle::events(const std::string& module, const std::string& name) const {
  MutexLock lock(mutex_);
  std::vector<ModuleEvent> matching;
  for (const auto& e : events_) {
    if (e.module == module && e.name == name) matching.push_back(e);
  }
  return matching;
}

void JavaScriptHandle::clearEvents() {
  MutexLock lock(mutex_);
  events_.clear();
}

}  // namespace platform

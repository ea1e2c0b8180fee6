/*
 * Implements the module host. Modules are kept in a name-keyed map plus a list of names in
 * registration order. Calls look up their entry under the host lock and then run outside it:
 * either at once, or posted to a task queue where a Promise settles the PendingCall. Event
 * listeners sit in a table keyed by module name. Adding the first listener of a module runs its
 * start-observing hook, and removing its last runs its stop hook. Process-wide statics hold a weak
 * pointer to the current host and the observers of newly made hosts.
 */
#include "platform/modulehost/ModuleHost.h"

#include <algorithm>

#include "platform/foundation/ListenerList.h"
#include "platform/locking/Mutex.h"
#include "platform/log/LogSink.h"

namespace platform {
namespace {

// The host that React Native started last.
struct CurrentHost {
  Mutex mutex;
  // Held weakly, so being current does not keep a host alive, and current() answers null once the
  // host is gone.
  std::weak_ptr<ModuleHost> host GUARDED_BY(mutex);
};

CurrentHost& currentHost() {
  // Allocated once and never freed, so the record is never destroyed at process exit while other
  // threads might still read it.
  static auto* current = new CurrentHost;
  return *current;
}

// Runs an asynchronous body on its queue. A body that returns without settling leaves the call
// pending, and its Promise copies may settle it later from any thread.
void runBody(const FunctionDefinition& fn, const Arguments& args, const std::shared_ptr<PendingCall>& call) {
  Promise promise(call);
  try {
    fn.asyncBody(args, promise);
  } catch (const ModuleException& e) {
    promise.reject(e);
  } catch (const std::exception& e) {
    promise.reject("ERR_UNEXPECTED", e.what());
  }
}

}  // namespace

ModuleHost::ModuleHost() : callQueue_(SerialQueue::make("expo.modules.AsyncFunctionQueue")) {}

namespace {

ListenerList<const std::shared_ptr<ModuleHost>&>& hostObservers() {
  static auto* observers = new ListenerList<const std::shared_ptr<ModuleHost>&>;
  return *observers;
}

}  // namespace

std::shared_ptr<ModuleHost> ModuleHost::make() {
  std::shared_ptr<ModuleHost> host(new ModuleHost);
  // Observers run before make returns, and therefore before any module can be registered in the
  // new host.
  hostObservers().notify(host);
  return host;
}

Subscription ModuleHost::observeNewHosts(std::function<void(const std::shared_ptr<ModuleHost>&)> observer) {
  return hostObservers().add(std::move(observer));
}

std::shared_ptr<ModuleHost> ModuleHost::current() {
  auto& current = currentHost();
  MutexLock lock(current.mutex);
  return current.host.lock();
}

void ModuleHost::setCurrent(const std::shared_ptr<ModuleHost>& host) {
  auto& current = currentHost();
  MutexLock lock(current.mutex);
  current.host = host;
}

void ModuleHost::registerModule(const std::shared_ptr<Module>& module) {
  auto definition = std::make_shared<ModuleDefinition>(module->definition());
  // shared_from_this needs the host to be owned by a shared_ptr. make() guarantees this, because
  // the constructor is private.
  module->attach(shared_from_this(), definition->name());
  {
    MutexLock lock(mutex_);
    const std::string& name = definition->name();
    // Registering a name again keeps its first position in order_ and only replaces the entry. For
    // example, registering A, B and then A again leaves the order A, B, with the new A in place.
    if (modules_.count(name) == 0) order_.push_back(name);
    modules_[name] = Entry{module, definition};
  }
  // The create hook runs after the lock is released, so it may call back into the host.
  if (definition->createHook()) definition->createHook()();
}

void ModuleHost::registerModules(const std::vector<ModuleClass>& classes) {
  for (const auto& cls : classes) {
    // A class with no make function, or whose make returns null, is skipped.
    if (auto module = cls.make ? cls.make() : nullptr) registerModule(module);
  }
}

void ModuleHost::destroy() {
  std::vector<Entry> entries;
  {
    MutexLock lock(mutex_);
    // A second destroy returns here, so the destroy hooks run at most once.
    if (destroyed_) return;
    destroyed_ = true;
    // Entries are copied newest first under the lock, and their hooks then run outside it.
    // modules_ is not cleared, so module() and definitionOf() still answer afterwards.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) entries.push_back(modules_[*it]);
  }
  for (auto& entry : entries) {
    if (entry.definition->destroyHook()) entry.definition->destroyHook()();
  }
}

std::shared_ptr<Module> ModuleHost::module(const std::string& name) const {
  MutexLock lock(mutex_);
  auto it = modules_.find(name);
  return it == modules_.end() ? nullptr : it->second.module;
}

std::vector<std::string> ModuleHost::moduleNames() const {
  MutexLock lock(mutex_);
  return order_;
}

const ModuleDefinition* ModuleHost::definitionOf(const std::string& moduleName) const {
  MutexLock lock(mutex_);
  auto it = modules_.find(moduleName);
  // Nothing keeps the returned raw pointer alive. It stays valid only while the entry is not
  // replaced by a re-registration.
  return it == modules_.end() ? nullptr : it->second.definition.get();
}

std::shared_ptr<PendingCall> ModuleHost::call(const std::string& moduleName, const std::string& functionName,
                                              const Value& arguments) {
  auto call = std::make_shared<PendingCall>();
  Entry entry;
  {
    MutexLock lock(mutex_);
    auto it = modules_.find(moduleName);
    if (destroyed_ || it == modules_.end()) {
      call->settle(CallOutcome::rejected("ERR_MODULE_NOT_FOUND", "Cannot find native module '" + moduleName + "'"));
      return call;
    }
    // The entry is copied, so the module and its definition outlive the lock and any later
    // re-registration.
    entry = it->second;
  }
  const FunctionDefinition* fn = entry.definition->findFunction(functionName);
  if (fn == nullptr) {
    call->settle(CallOutcome::rejected("ERR_FUNCTION_NOT_FOUND",
                                       "Module '" + moduleName + "' has no function '" + functionName + "'"));
    return call;
  }
  Arguments args;
  try {
    // Only a ModuleException from argument conversion is turned into a rejection. Any other
    // exception propagates to the caller of call().
    args = convertArguments(*fn, arguments);
  } catch (const ModuleException& e) {
    call->settle(CallOutcome::rejected(e.code(), e.reason()));
    return call;
  }
  if (!fn->isAsync) {
    try {
      call->settle(CallOutcome::returned(fn->syncBody(args)));
    } catch (const ModuleException& e) {
      call->settle(CallOutcome::rejected(e.code(), e.reason()));
    } catch (const std::exception& e) {
      call->settle(CallOutcome::rejected("ERR_UNEXPECTED", e.what()));
    }
    return call;
  }
  // A queue named by the function takes precedence over the host's serial call queue.
  std::shared_ptr<TaskQueue> queue = fn->queue ? fn->queue : std::static_pointer_cast<TaskQueue>(callQueue_);
  // The entry keeps the definition (and with it the body) alive until it ran.
  queue->post([entry, fn, args = std::move(args), call] { runBody(*fn, args, call); });
  return call;
}

Subscription ModuleHost::addEventListener(const std::string& moduleName, EventListener listener) {
  const auto added = listeners_.add(moduleName, std::move(listener));
  // firstOfKey is true only for the first listener of a name, so the start hook runs once per run
  // of listeners for that name.
  if (added.firstOfKey) {
    if (auto startHook = observingHook(moduleName, Observing::start)) startHook();
  }
  // The Subscription holds the host weakly. It does not keep the host alive, and cancelling it
  // after the host is gone does nothing.
  std::weak_ptr<ModuleHost> weak = shared_from_this();
  return Subscription([weak, moduleName, id = added.id] {
    if (auto host = weak.lock()) host->removeListener(moduleName, id);
  });
}

void ModuleHost::removeListener(const std::string& moduleName, ListenerId id) {
  // The table closes the listener before it returns: no call of it runs
  // after the stop hook.
  if (!listeners_.remove(id).lastOfKey) return;
  // Only the removal that empties a name's listeners runs the stop hook.
  if (auto stopHook = observingHook(moduleName, Observing::stop)) stopHook();
}

std::function<void()> ModuleHost::observingHook(const std::string& moduleName, Observing which) const {
  MutexLock lock(mutex_);
  auto it = modules_.find(moduleName);
  // A name with no module, such as the empty all-modules key, has no hook.
  if (it == modules_.end()) return nullptr;
  const auto& definition = *it->second.definition;
  // Returns a copy of the hook, so the caller can run it after the lock is released.
  return which == Observing::start ? definition.startObservingHook() : definition.stopObservingHook();
}

void ModuleHost::emit(const std::string& moduleName, const std::string& eventName, Value body) {
  bool declared = false;
  {
    MutexLock lock(mutex_);
    auto it = modules_.find(moduleName);
    // An event of an unknown module is dropped and logged in the same way as an undeclared event.
    declared = it != modules_.end() && it->second.definition->declaresEvent(eventName);
  }
  if (!declared) {
    // Outside the lock: log listeners run on this thread and may ask the host.
    debugLog("Event '" + eventName + "' is not declared by module '" + moduleName + "'");
    return;
  }
  // This module's listeners and those of every module, in registration order.
  listeners_.notifyKeys({moduleName, std::string()}, ModuleEvent{moduleName, eventName, std::move(body)});
}

}  // namespace platform

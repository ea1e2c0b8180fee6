#pragma once
// The JavaScript module host: it owns the module instances, dispatches
// JavaScript calls to their functions and fans their events out to
// JavaScript listeners.
//
// Calls: a synchronous function runs on the calling thread and settles the
// call before call() returns; an asynchronous one is posted to its queue
// (the host's serial call queue unless the function names another) and
// settles when its promise does. A body that throws rejects with the
// exception's reason. Unknown modules and functions reject at once.
// Events: listeners run on the sending thread, outside the host's lock, in
// registration order. The first listener for a module starts its observing;
// removing the last one stops it. Once a listener's removal (its
// Subscription's cancel) returns, the listener does not run again: removal
// waits for a call of it in flight on another thread (see ListenerSlot).
// Modules are created in registration order and destroyed in reverse order.
// Shared objects (see SharedObject.h): objects that a function hands to
// JavaScript, or that a declared class constructor makes, live in the
// host's registry; their class functions run synchronously on the calling
// thread, and their events reach addSharedObjectListener's listeners.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/ListenerTable.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/Module.h"
#include "platform/modulehost/SharedObject.h"

namespace platform {

struct ModuleEvent {
  std::string module;
  std::string name;
  Value body;
};

class ModuleHost : public std::enable_shared_from_this<ModuleHost> {
public:
  using EventListener = std::function<void(const ModuleEvent&)>;

  static std::shared_ptr<ModuleHost> make();
  // Runs `observer` for every host made from now on, on the making thread,
  // before any module is registered in it: a listener added there hears
  // every event, the create hooks' too (for the scenario runner and tests).
  static Subscription observeNewHosts(std::function<void(const std::shared_ptr<ModuleHost>&)> observer);
  // The host that React Native started last, if any.
  static std::shared_ptr<ModuleHost> current();
  static void setCurrent(const std::shared_ptr<ModuleHost>& host);

  // Takes a module in: reads its definition and runs its create hook on the
  // calling thread. A second module of the same name replaces the first.
  void registerModule(const std::shared_ptr<Module>& module) EXCLUDES(mutex_);
  void registerModules(const std::vector<ModuleClass>& classes);
  // Runs every destroy hook; afterwards calls are rejected.
  void destroy();

  std::shared_ptr<Module> module(const std::string& name) const;
  std::vector<std::string> moduleNames() const;
  const ModuleDefinition* definitionOf(const std::string& moduleName) const;

  std::shared_ptr<PendingCall> call(const std::string& moduleName, const std::string& functionName,
                                    const Value& arguments);

  // Listens to one module's events (empty module name: every module's).
  Subscription addEventListener(const std::string& moduleName, EventListener listener) EXCLUDES(mutex_);

  // Called by Module::sendEvent.
  void emit(const std::string& moduleName, const std::string& eventName, Value body) EXCLUDES(mutex_);

  const std::shared_ptr<SerialQueue>& callQueue() const { return callQueue_; }

  // The handle under which JavaScript holds `object`, whose type a module
  // of this host declares as a shared-object class; throws ModuleException
  // (ERR_SHARED_OBJECT) for a type that no module declares.
  Value javaScriptValue(const std::shared_ptr<SharedObject>& object) const;
  // JavaScript's `new Module.Class(...args)`; returns the new object's handle.
  std::shared_ptr<PendingCall> construct(const std::string& moduleName, const std::string& className,
                                         const Value& arguments);
  // JavaScript's `object.function(...args)` on an object handle.
  std::shared_ptr<PendingCall> callObjectFunction(const Value& object, const std::string& functionName,
                                                  const Value& arguments);
  Subscription addSharedObjectListener(SharedObjectRegistry::Listener listener);
  const std::shared_ptr<SharedObjectRegistry>& sharedObjects() const { return sharedObjects_; }

private:
  ModuleHost();
  struct Entry {
    std::shared_ptr<Module> module;
    std::shared_ptr<ModuleDefinition> definition;
  };
  using ListenerId = ListenerTable<std::string, const ModuleEvent&>::Id;
  enum class Observing { start, stop };
  void removeListener(const std::string& moduleName, ListenerId id);
  // The module's hook, read under the lock and run by the caller outside it.
  std::function<void()> observingHook(const std::string& moduleName, Observing which) const EXCLUDES(mutex_);

  const std::shared_ptr<SerialQueue> callQueue_;
  const std::shared_ptr<SharedObjectRegistry> sharedObjects_ = SharedObjectRegistry::make();
  mutable Mutex mutex_;
  std::vector<std::string> order_ GUARDED_BY(mutex_);
  std::map<std::string, Entry> modules_ GUARDED_BY(mutex_);
  // By module name; the empty name listens to every module.
  ListenerTable<std::string, const ModuleEvent&> listeners_;
  bool destroyed_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform

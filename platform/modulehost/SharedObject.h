#pragma once
// Shared objects: native objects that JavaScript holds as instances of a
// class that a module declares (see ClassDefinition). A module host keeps
// the objects it handed to JavaScript in its SharedObjectRegistry, strongly,
// under numeric ids that are unique in the process (a handle of one host
// never names an object of another); in JavaScript values an object travels as a handle, the
// object {"$sharedObject": {"class": <class name>, "id": <id>}}. An object
// belongs to the last registry that handed it out.
//
// Events: emit() sends an event of the object to the registry's listeners
// on the calling thread, outside every lock, with the event's arguments as a
// JSON array; an object that JavaScript does not hold, or an event that its
// class does not declare (logged to the debug log), reaches no one.
//
// Locks: the registry's lock is taken before an object's binding lock; the
// binding lock is a leaf and never held while calling out. Safe from any
// thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ListenerList.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/CallOutcome.h"

namespace platform {

class SharedObjectRegistry;

class SharedObject : public std::enable_shared_from_this<SharedObject> {
public:
  SharedObject() = default;
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;
  virtual ~SharedObject() = default;

  // Callers must not hold locks of their own that a listener could need.
  void emit(const std::string& event, Value arguments = Value::array()) EXCLUDES(bindingMutex_);

private:
  friend class SharedObjectRegistry;

  Mutex bindingMutex_;
  std::weak_ptr<SharedObjectRegistry> registry_ GUARDED_BY(bindingMutex_);
  std::uint64_t id_ GUARDED_BY(bindingMutex_) = 0;
};

struct SharedObjectEvent {
  std::uint64_t objectId = 0;
  std::string className;
  std::string name;
  Value arguments = Value::array();
};

class SharedObjectRegistry : public std::enable_shared_from_this<SharedObjectRegistry> {
public:
  using Listener = ListenerList<const SharedObjectEvent&>::Listener;

  static std::shared_ptr<SharedObjectRegistry> make();

  // Keeps `object` for JavaScript and answers its handle; an object already
  // held keeps its id.
  Value handle(const std::shared_ptr<SharedObject>& object, const std::string& className,
               const std::vector<std::string>& events) EXCLUDES(mutex_);
  // The object of a handle, with its class name; none for anything else.
  std::shared_ptr<SharedObject> find(const Value& handle, std::string* className = nullptr) const EXCLUDES(mutex_);
  // JavaScript let the object go (as its garbage collector would).
  void release(std::uint64_t id) EXCLUDES(mutex_);
  std::size_t count() const EXCLUDES(mutex_);

  // Listens to the events of every object of this registry. Once the
  // Subscription's cancel returns, the listener does not run again.
  Subscription addListener(Listener listener);

  // The id of a handle value; none when the value is not a handle.
  static std::optional<std::uint64_t> handleId(const Value& value);

private:
  friend class SharedObject;
  SharedObjectRegistry() = default;
  void emit(std::uint64_t id, const std::string& event, Value arguments) EXCLUDES(mutex_);

  struct Entry {
    std::shared_ptr<SharedObject> object;
    std::string className;
    std::vector<std::string> events;
  };

  mutable Mutex mutex_;
  std::map<std::uint64_t, Entry> objects_ GUARDED_BY(mutex_);
  ListenerList<const SharedObjectEvent&> listeners_;
};

}  // namespace platform

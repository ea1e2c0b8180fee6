/*
 * Implements shared objects and their registry. handle() stores an object under a process-unique
 * id and writes the registry and id back into the object under its binding lock.
 * SharedObject::emit reads that binding and forwards the event to the registry. The registry
 * checks that it still holds the object and that the event is declared, then notifies listeners
 * outside its lock. find and release work by id, and handleId parses the JSON handle shape.
 */
#include "platform/modulehost/SharedObject.h"

#include <algorithm>
#include <atomic>

#include "platform/log/LogSink.h"

namespace platform {

constexpr const char* kHandleKey = "$sharedObject";

std::uint64_t nextObjectId() {
  static std::atomic<std::uint64_t> next{1};
  // Ids start at 1 and are shared by every registry, so 0, the id of an object never handed out,
  // names no entry.
  return next++;
}

void SharedObject::emit(const std::string& event, Value arguments) {
  std::shared_ptr<SharedObjectRegistry> registry;
  std::uint64_t id = 0;
  {
    MutexLock lock(bindingMutex_);
    // The binding is copied under the leaf lock and used after it is released. An object that was
    // never handed out, or whose registry is gone, sends nothing.
    registry = registry_.lock();
    id = id_;
  }
  if (registry) registry->emit(id, event, std::move(arguments));
}

std::shared_ptr<SharedObjectRegistry> SharedObjectRegistry::make() {
  // Uses new rather than make_shared because the constructor is private.
  return std::shared_ptr<SharedObjectRegistry>(new SharedObjectRegistry);
}

Value SharedObjectRegistry::handle(const std::shared_ptr<SharedObject>& object, const std::string& className,
                                   const std::vector<std::string>& events) {
  std::uint64_t id = 0;
  {
    // Lock order: the registry's lock, then the object's binding lock.
    MutexLock lock(mutex_);
    MutexLock binding(object->bindingMutex_);
    // The object keeps its id only if this registry handed it out and still holds it. After a
    // release, or when another registry last held it, it gets a fresh id here.
    if (object->registry_.lock().get() == this && objects_.count(object->id_) > 0) {
      id = object->id_;
    } else {
      id = nextObjectId();
      objects_[id] = Entry{object, className, events};
      // Rebinding the object here is what makes it belong to the last registry that handed it out.
      object->registry_ = weak_from_this();
      object->id_ = id;
    }
  }
  // For example, id 7 of class "Foo" gives {"$sharedObject": {"class": "Foo", "id": 7}}.
  return Value{{kHandleKey, {{"class", className}, {"id", id}}}};
}

std::optional<std::uint64_t> SharedObjectRegistry::handleId(const Value& value) {
  // A handle must be an object with exactly one key, so a value with extra keys is not a handle.
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find(kHandleKey);
  if (it == value.end() || !it->is_object()) return std::nullopt;
  auto id = it->find("id");
  // The id must be an unsigned JSON number, so a negative or fractional id is not a handle.
  if (id == it->end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

std::shared_ptr<SharedObject> SharedObjectRegistry::find(const Value& handle, std::string* className) const {
  auto id = handleId(handle);
  if (!id) return nullptr;
  MutexLock lock(mutex_);
  auto it = objects_.find(*id);
  if (it == objects_.end()) return nullptr;
  if (className) *className = it->second.className;
  return it->second.object;
}

void SharedObjectRegistry::release(std::uint64_t id) {
  // Moving the object out of the map means its last reference, if this was it, is dropped after
  // the lock is released.
  std::shared_ptr<SharedObject> released;  // let go outside the lock
  MutexLock lock(mutex_);
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  released = std::move(it->second.object);
  objects_.erase(it);
  lock.unlock();
}

std::size_t SharedObjectRegistry::count() const {
  MutexLock lock(mutex_);
  return objects_.size();
}

Subscription SharedObjectRegistry::addListener(Listener listener) { return listeners_.add(std::move(listener)); }

void SharedObjectRegistry::emit(std::uint64_t id, const std::string& event, Value arguments) {
  std::string className;
  {
    MutexLock lock(mutex_);
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    const auto& events = it->second.events;
    className = it->second.className;
    if (std::find(events.begin(), events.end(), event) == events.end()) {
      // The lock is dropped before logging, so a log listener can call back into the registry.
      lock.unlock();
      debugLog("Event '" + event + "' is not declared by class '" + className + "'");
      return;
    }
  }
  // Listeners run outside the registry lock, so they may call find, handle or release.
  listeners_.notify(SharedObjectEvent{id, className, event, std::move(arguments)});
}

}  // namespace platform

#include "brownfield/BrownfieldStateInternal.h"

#include <algorithm>

#include "brownfield/ExpoBrownfieldStateModule.h"

namespace tessaly {

std::shared_ptr<BrownfieldStateInternal> BrownfieldStateInternal::make() {
  return std::shared_ptr<BrownfieldStateInternal>(new BrownfieldStateInternal);
}

BrownfieldStateInternal& BrownfieldStateInternal::shared() {
  // Never destroyed; shared-owned so that cancellables can hold it weakly.
  static auto* instance = new std::shared_ptr<BrownfieldStateInternal>(make());
  return **instance;
}

std::shared_ptr<SharedState> BrownfieldStateInternal::getOrCreateLocked(const std::string& key) {
  auto& entry = registry_[key];
  if (!entry) entry = std::make_shared<SharedState>(key);
  return entry;
}

std::shared_ptr<SharedState> BrownfieldStateInternal::getOrCreate(const std::string& key) {
  platform::MutexLock lock(lock_);
  return getOrCreateLocked(key);
}

SharedValue BrownfieldStateInternal::get(const std::string& key) const {
  platform::MutexLock lock(lock_);
  auto it = registry_.find(key);
  if (it == registry_.end()) return std::nullopt;
  return it->second->get();  // the object's lock, inside the store's
}

void BrownfieldStateInternal::set(const std::string& key, SharedValue value) {
  std::shared_ptr<SharedState> object;
  {
    platform::MutexLock lock(lock_);
    object = getOrCreateLocked(key);
  }
  object->set(std::move(value));
}

SharedValue BrownfieldStateInternal::deleteKey(const std::string& key) {
  std::shared_ptr<SharedState> removed;  // JavaScript may still hold it
  SharedValue last;
  platform::MutexLock lock(lock_);
  deletedKeys_.insert(key);
  if (auto it = registry_.find(key); it != registry_.end()) {
    removed = std::move(it->second);
    registry_.erase(it);
    last = removed->get();  // the object's lock, inside the store's
  }
  lock.unlock();
  return last;
}

platform::combine::AnyCancellable BrownfieldStateInternal::subscribe(const std::string& key,
                                                                     std::function<void(const SharedValue&)> callback) {
  auto box = std::make_shared<ListenerRef>(std::move(callback));
  std::weak_ptr<ListenerRef> identity = box;
  {
    platform::MutexLock lock(lock_);
    subscriptions_[key].push_back(std::move(box));
  }
  std::weak_ptr<BrownfieldStateInternal> weak = weak_from_this();
  return platform::combine::AnyCancellable([weak, key, identity] {
    if (auto store = weak.lock()) store->unsubscribe(key, identity);
  });
}

void BrownfieldStateInternal::unsubscribe(const std::string& key, const std::weak_ptr<ListenerRef>& identity) {
  auto box = identity.lock();
  if (!box) return;  // already removed
  {
    platform::MutexLock lock(lock_);
    if (auto it = subscriptions_.find(key); it != subscriptions_.end()) std::erase(it->second, box);
  }
  // Outside the lock: waits for a call of it in flight on another thread.
  box->close();
}

void BrownfieldStateInternal::notifySubscribers(const std::string& key, const SharedValue& value) {
  std::vector<std::shared_ptr<ListenerRef>> snapshot;
  {
    platform::MutexLock lock(lock_);
    if (auto it = subscriptions_.find(key); it != subscriptions_.end()) snapshot = it->second;
  }
  for (const auto& box : snapshot) box->call(value);
}

void BrownfieldStateInternal::maybeNotifyKeyRecreated(const std::string& key) {
  {
    platform::MutexLock lock(lock_);
    if (deletedKeys_.erase(key) == 0) return;
  }
  // The notice is consumed even when no module is there to send it.
  if (auto module = expoModule()) module->notifyKeyRecreated(key);
}

std::shared_ptr<ExpoBrownfieldStateModule> BrownfieldStateInternal::expoModule() const {
  platform::MutexLock lock(moduleLock_);
  return expoModule_;
}

void BrownfieldStateInternal::setExpoModule(std::shared_ptr<ExpoBrownfieldStateModule> module) {
  platform::MutexLock lock(moduleLock_);
  std::swap(expoModule_, module);
  lock.unlock();
  // `module` holds the previous one, released here, outside the lock.
}

void BrownfieldStateInternal::clearExpoModule(const ExpoBrownfieldStateModule* module) {
  std::shared_ptr<ExpoBrownfieldStateModule> cleared;  // released outside the lock
  platform::MutexLock lock(moduleLock_);
  if (expoModule_.get() == module) cleared = std::move(expoModule_);
}

}  // namespace tessaly

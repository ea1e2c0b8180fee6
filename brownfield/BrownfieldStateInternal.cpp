#include "brownfield/BrownfieldStateInternal.h"

#include "brownfield/ExpoBrownfieldStateModule.h"

namespace tessaly {

BrownfieldStateInternal& BrownfieldStateInternal::shared() {
  static auto* instance = new BrownfieldStateInternal;
  return *instance;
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
  // The subscription holds the table weakly; once cancelled, the callback
  // does not run again, also not for a delivery under way.
  auto subscription = std::make_shared<platform::Subscription>(subscriptions_.subscribe(key, std::move(callback)));
  return platform::combine::AnyCancellable([subscription] { subscription->cancel(); });
}

void BrownfieldStateInternal::notifySubscribers(const std::string& key, const SharedValue& value) {
  subscriptions_.notify(key, value);
}

void BrownfieldStateInternal::maybeNotifyKeyRecreated(const std::string& key) {
  {
    platform::MutexLock lock(lock_);
    if (deletedKeys_.erase(key) == 0) return;
  }
  // The notice is consumed even when no module is there to send it.
  if (auto module = expoModule()) module->notifyKeyRecreated(key);
}

std::shared_ptr<ExpoBrownfieldStateModule> BrownfieldStateInternal::expoModule() const { return expoModule_.get(); }

void BrownfieldStateInternal::setExpoModule(std::shared_ptr<ExpoBrownfieldStateModule> module) {
  expoModule_.set(std::move(module));
}

void BrownfieldStateInternal::clearExpoModule(const ExpoBrownfieldStateModule* module) { expoModule_.clear(module); }

}  // namespace tessaly

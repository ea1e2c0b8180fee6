#include "brownfield/BrownfieldMessagingInternal.h"

#include <vector>

#include "brownfield/ExpoBrownfieldModule.h"
#include "platform/foundation/UUID.h"

namespace tessaly {

BrownfieldMessagingInternal& BrownfieldMessagingInternal::shared() {
  static auto* instance = new BrownfieldMessagingInternal;
  return *instance;
}

std::string BrownfieldMessagingInternal::addListener(BrownfieldMessageListener listener) {
  const std::string id = platform::makeUUIDString();
  auto stored = std::make_shared<Slot>(std::move(listener));
  platform::MutexLock lock(mutex_);
  listeners_[id] = std::move(stored);
  return id;
}

void BrownfieldMessagingInternal::removeListener(const std::string& id) {
  std::shared_ptr<Slot> removed;  // closed and released outside the lock
  {
    platform::MutexLock lock(mutex_);
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    removed = std::move(it->second);
    listeners_.erase(it);
  }
  removed->close();
}

void BrownfieldMessagingInternal::sendMessage(const BrownfieldMessage& message) {
  auto module = expoModule();
  if (module) module->sendMessage(message);
}

void BrownfieldMessagingInternal::deliverMessage(const BrownfieldMessage& message) {
  std::vector<std::shared_ptr<Slot>> snapshot;
  {
    platform::MutexLock lock(mutex_);
    snapshot.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_) snapshot.push_back(listener);
  }
  for (const auto& listener : snapshot) listener->call(message);
}

std::shared_ptr<ExpoBrownfieldModule> BrownfieldMessagingInternal::expoModule() const {
  platform::MutexLock lock(mutex_);
  return expoModule_;
}

void BrownfieldMessagingInternal::setExpoModule(std::shared_ptr<ExpoBrownfieldModule> module) {
  platform::MutexLock lock(mutex_);
  std::swap(expoModule_, module);
  lock.unlock();
  // `module` now holds the previous one, released here, outside the lock.
}

void BrownfieldMessagingInternal::clearExpoModule(const ExpoBrownfieldModule* module) {
  std::shared_ptr<ExpoBrownfieldModule> cleared;  // released outside the lock
  platform::MutexLock lock(mutex_);
  if (expoModule_.get() == module) cleared = std::move(expoModule_);
}

}  // namespace tessaly

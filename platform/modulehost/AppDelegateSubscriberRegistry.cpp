/*
 * Keeps the process-wide subscriber chain, filled from the module provider on the first call to
 * subscribers or registerSubscriber. Both run loadOnce before taking the lock, and subscribers
 * returns a copy, so callers iterate without holding it.
 */
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"

#include <mutex>

#include "platform/modulehost/ModulesProvider.h"
#include "platform/locking/Mutex.h"

namespace platform {
namespace {

struct RegisteredChain {
  Mutex mutex;
  bool loaded GUARDED_BY(mutex) = false;
  std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers GUARDED_BY(mutex);
};

RegisteredChain& registeredChain() {
  // Allocated once and never deleted, so the chain stays usable however static destruction is
  // ordered.
  static RegisteredChain* c = new RegisteredChain;
  return *c;
}

// The provider is asked outside the chain's lock: subscriber constructors may
// reach back into the registry.
void loadOnce() {
  {
    MutexLock lock(registeredChain().mutex);
    if (registeredChain().loaded) return;
    // Set before the provider runs, so a subscriber constructor that calls back into the registry
    // returns here instead of loading again.
    registeredChain().loaded = true;
  }
  std::vector<std::shared_ptr<AppDelegateSubscriber>> made;
  if (auto provider = makeModulesProvider()) {
    for (const auto& cls : provider->getAppDelegateSubscribers()) {
      if (auto s = cls.make ? cls.make() : nullptr) made.push_back(std::move(s));
    }
  }
  MutexLock lock(registeredChain().mutex);
  // The provider's subscribers go in front, so any that their constructors registered meanwhile
  // end up after them.
  registeredChain().subscribers.insert(registeredChain().subscribers.begin(), made.begin(), made.end());
}

}  // namespace

std::vector<std::shared_ptr<AppDelegateSubscriber>> AppDelegateSubscriberRegistry::subscribers() {
  loadOnce();
  MutexLock lock(registeredChain().mutex);
  return registeredChain().subscribers;
}

void AppDelegateSubscriberRegistry::registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber) {
  loadOnce();
  MutexLock lock(registeredChain().mutex);
  registeredChain().subscribers.push_back(std::move(subscriber));
}

}  // namespace platform

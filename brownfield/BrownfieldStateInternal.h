#pragma once
// The process-wide registry of shared-state objects by key, the host's
// subscribers of each key, the keys deleted since they were last set, and
// the live "ExpoBrownfieldStateModule".
//
// Locks: `lock_` guards the registry, the subscriptions and the deleted
// keys; each SharedState's own lock guards its value. Where both are held
// (get and delete) `lock_` is taken first; SharedState::set releases its own
// lock before it reaches this store. `moduleLock_` guards only the module
// and is never held with another lock. No callback, event or closure runs
// while any of them is held. Safe from any thread.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brownfield/ListenerRef.h"
#include "brownfield/SharedState.h"
#include "platform/combine/AnyCancellable.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

class ExpoBrownfieldStateModule;

class BrownfieldStateInternal : public std::enable_shared_from_this<BrownfieldStateInternal> {
public:
  // Made on first use, once even under concurrent first use; never destroyed.
  static BrownfieldStateInternal& shared();

  SharedValue get(const std::string& key) const EXCLUDES(lock_);
  void set(const std::string& key, SharedValue value) EXCLUDES(lock_);
  // Calls `callback` with each new value of `key` until the cancellable is
  // cancelled or released.
  platform::combine::AnyCancellable subscribe(const std::string& key,
                                              std::function<void(const SharedValue&)> callback) EXCLUDES(lock_);
  // The removed object's last value, or none; the key counts as deleted
  // either way. Subscriptions stay.
  SharedValue deleteKey(const std::string& key) EXCLUDES(lock_);

  // The registered object of `key`, made (with no value) when there is none.
  std::shared_ptr<SharedState> getOrCreate(const std::string& key) EXCLUDES(lock_);
  void notifySubscribers(const std::string& key, const SharedValue& value) EXCLUDES(lock_);
  void maybeNotifyKeyRecreated(const std::string& key) EXCLUDES(lock_, moduleLock_);

  std::shared_ptr<ExpoBrownfieldStateModule> expoModule() const EXCLUDES(moduleLock_);
  void setExpoModule(std::shared_ptr<ExpoBrownfieldStateModule> module) EXCLUDES(moduleLock_);
  // Clears it only while it is `module`: a newer instance may have taken the place.
  void clearExpoModule(const ExpoBrownfieldStateModule* module) EXCLUDES(moduleLock_);

private:
  BrownfieldStateInternal() = default;
  static std::shared_ptr<BrownfieldStateInternal> make();
  std::shared_ptr<SharedState> getOrCreateLocked(const std::string& key) REQUIRES(lock_);
  void unsubscribe(const std::string& key, const std::weak_ptr<ListenerRef>& box) EXCLUDES(lock_);

  mutable platform::Mutex lock_;  // before any SharedState's lock
  std::map<std::string, std::shared_ptr<SharedState>> registry_ GUARDED_BY(lock_);
  std::map<std::string, std::vector<std::shared_ptr<ListenerRef>>> subscriptions_ GUARDED_BY(lock_);
  std::set<std::string> deletedKeys_ GUARDED_BY(lock_);

  mutable platform::Mutex moduleLock_;  // a leaf: never held with another lock
  std::shared_ptr<ExpoBrownfieldStateModule> expoModule_ GUARDED_BY(moduleLock_);
};

}  // namespace tessaly

#pragma once
// The process-wide registry of shared-state objects by key, the host's
// subscribers of each key, the keys deleted since they were last set, and
// the live "ExpoBrownfieldStateModule".
//
// Locks: `lock_` guards the registry and the deleted keys; each
// SharedState's own lock guards its value. Where both are held (get and
// delete) `lock_` is taken first; SharedState::set releases its own lock
// before it reaches this store. The subscriptions (a listener table by key)
// and the module slot have their own leaf locks, never held with another.
// No callback, event or closure runs while any of them is held. Safe from
// any thread.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "brownfield/BrownfieldModuleSlot.h"
#include "brownfield/SharedState.h"
#include "platform/combine/AnyCancellable.h"
#include "platform/foundation/ListenerTable.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

class ExpoBrownfieldStateModule;

class BrownfieldStateInternal {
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
  void maybeNotifyKeyRecreated(const std::string& key) EXCLUDES(lock_);

  std::shared_ptr<ExpoBrownfieldStateModule> expoModule() const;
  void setExpoModule(std::shared_ptr<ExpoBrownfieldStateModule> module);
  // Clears it only while it is `module`: a newer instance may have taken the place.
  void clearExpoModule(const ExpoBrownfieldStateModule* module);

private:
  BrownfieldStateInternal() = default;
  std::shared_ptr<SharedState> getOrCreateLocked(const std::string& key) REQUIRES(lock_);

  mutable platform::Mutex lock_;  // before any SharedState's lock
  std::map<std::string, std::shared_ptr<SharedState>> registry_ GUARDED_BY(lock_);
  std::set<std::string> deletedKeys_ GUARDED_BY(lock_);
  // Host subscribers by key, each list in subscription order.
  platform::ListenerTable<std::string, const SharedValue&> subscriptions_;
  BrownfieldModuleSlot<ExpoBrownfieldStateModule> expoModule_;
};

}  // namespace tessaly

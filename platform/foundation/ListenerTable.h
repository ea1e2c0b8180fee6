#pragma once
// The one listener primitive of the platform: listeners filed under keys (a
// module's name, a shared-state key, a listener id), each with an id of its
// own that grows in registration order. notify() calls the listeners of one
// key, notifyKeys() of several, notifyAll() of all, in registration order,
// on the notifying thread, outside the table's lock, from a snapshot taken at
// the start: a listener added or removed meanwhile does not change that
// delivery, except that a removed one is skipped. Each listener lives in a
// ListenerSlot: once remove() or its Subscription's cancel returns, the
// listener does not run again (removal waits for a call of it in flight on
// another thread; a listener may remove itself). add() and remove() say
// whether the key gained its first listener or lost its last, so that an
// owner can start and stop the work behind it. A Subscription may outlive
// the table. Safe from any thread.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"

namespace platform {

template <class Key, class... Args>
class ListenerTable {
public:
  using Id = std::uint64_t;
  using Slot = ListenerSlot<Args...>;
  using Listener = typename Slot::Listener;

  struct Added {
    Id id = 0;
    bool firstOfKey = false;
  };
  struct Removed {
    bool found = false;  // false for an id that is not (or no longer) in the table
    bool lastOfKey = false;
  };

  Added add(Key key, Listener listener) { return insert(std::move(key), std::make_shared<Slot>(std::move(listener))); }

  Removed remove(Id id) { return removeFrom(*state_, id); }

  // Removes every listener filed under `key`; false when there was none.
  bool removeKey(const Key& key) {
    std::map<Id, std::shared_ptr<Slot>> removed;  // closed outside the lock
    {
      MutexLock lock(state_->mutex);
      auto it = state_->byKey.find(key);
      if (it == state_->byKey.end()) return false;
      removed = std::move(it->second);
      state_->byKey.erase(it);
      for (const auto& [id, slot] : removed) state_->keyOf.erase(id);
    }
    for (const auto& [id, slot] : removed) slot->close();
    return true;
  }

  // add() whose Subscription removes the listener.
  Subscription subscribe(Key key, Listener listener) {
    auto slot = std::make_shared<Slot>(std::move(listener));
    const Id id = insert(std::move(key), slot).id;
    return Subscription([weakState = std::weak_ptr<State>(state_), weakSlot = std::weak_ptr<Slot>(slot), id] {
      if (auto state = weakState.lock()) removeFrom(*state, id);
      // The table may be gone while a delivery of it still runs on another
      // thread: that call holds the slot, and no call starts after this.
      if (auto alive = weakSlot.lock()) alive->close();
    });
  }

  void notify(const Key& key, Args... args) const { notifyKeys({key}, args...); }
  // The listeners of every key named, in registration order across them.
  void notifyKeys(const std::vector<Key>& keys, Args... args) const {
    for (const auto& slot : snapshot(&keys)) slot->call(args...);
  }
  void notifyAll(Args... args) const {
    for (const auto& slot : snapshot(nullptr)) slot->call(args...);
  }

private:
  struct State {
    Mutex mutex;
    std::map<Key, std::map<Id, std::shared_ptr<Slot>>> byKey GUARDED_BY(mutex);  // no empty entry
    std::map<Id, Key> keyOf GUARDED_BY(mutex);
    Id nextId GUARDED_BY(mutex) = 1;
  };

  static Removed removeFrom(State& state, Id id) {
    std::shared_ptr<Slot> slot;
    bool last = false;
    {
      MutexLock lock(state.mutex);
      auto key = state.keyOf.find(id);
      if (key == state.keyOf.end()) return {};
      auto listeners = state.byKey.find(key->second);
      slot = std::move(listeners->second.at(id));
      listeners->second.erase(id);
      last = listeners->second.empty();
      if (last) state.byKey.erase(listeners);
      state.keyOf.erase(key);
    }
    // Outside the lock: a call in flight may itself use the table.
    slot->close();
    return {true, last};
  }

  Added insert(Key key, std::shared_ptr<Slot> slot) {
    MutexLock lock(state_->mutex);
    const Id id = state_->nextId++;
    auto& listeners = state_->byKey[key];
    const bool first = listeners.empty();
    listeners.emplace(id, std::move(slot));
    state_->keyOf.emplace(id, std::move(key));
    return {id, first};
  }

  // The listeners of `keys` (every key when null), in id order.
  std::vector<std::shared_ptr<Slot>> snapshot(const std::vector<Key>* keys) const {
    std::vector<std::pair<Id, std::shared_ptr<Slot>>> found;
    std::size_t matched = 0;
    {
      MutexLock lock(state_->mutex);
      auto take = [&](const std::map<Id, std::shared_ptr<Slot>>& listeners) {
        ++matched;
        found.insert(found.end(), listeners.begin(), listeners.end());
      };
      if (keys == nullptr) {
        for (const auto& [key, listeners] : state_->byKey) take(listeners);
      } else {
        for (auto key = keys->begin(); key != keys->end(); ++key) {
          if (std::find(keys->begin(), key, *key) != key) continue;  // named twice
          if (auto it = state_->byKey.find(*key); it != state_->byKey.end()) take(it->second);
        }
      }
    }
    // Each key's listeners are in id order already; several keys interleave.
    if (matched > 1) {
      std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<std::shared_ptr<Slot>> slots;
    slots.reserve(found.size());
    for (auto& entry : found) slots.push_back(std::move(entry.second));
    return slots;
  }

  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform

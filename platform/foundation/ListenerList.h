#pragma once
// A list of listeners of one kind, called in registration order on the
// notifying thread, outside the list's lock, from a snapshot of the list.
// Each listener lives in a ListenerSlot: once its Subscription's cancel
// returns, the listener does not run again (cancel waits for a call of it in
// flight on another thread; a listener may cancel itself). The Subscription
// may outlive the list. Safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"

namespace platform {

template <class... Args>
class ListenerList {
public:
  using Slot = ListenerSlot<Args...>;
  using Listener = typename Slot::Listener;

  Subscription add(Listener listener) {
    auto slot = std::make_shared<Slot>(std::move(listener));
    std::uint64_t id = 0;
    {
      MutexLock lock(state_->mutex);
      id = state_->nextId++;
      state_->slots.emplace(id, slot);
    }
    return Subscription([weakState = std::weak_ptr<State>(state_), weakSlot = std::weak_ptr<Slot>(slot), id] {
      if (auto state = weakState.lock()) {
        std::shared_ptr<Slot> removed;  // released outside the lock
        MutexLock lock(state->mutex);
        if (auto it = state->slots.find(id); it != state->slots.end()) {
          removed = std::move(it->second);
          state->slots.erase(it);
        }
      }
      // A call still in flight holds the slot; none can start after this.
      if (auto slot = weakSlot.lock()) slot->close();
    });
  }

  void notify(Args... args) const {
    for (const auto& slot : snapshot()) slot->call(args...);
  }

private:
  struct State {
    Mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Slot>> slots GUARDED_BY(mutex);
    std::uint64_t nextId GUARDED_BY(mutex) = 1;
  };

  std::vector<std::shared_ptr<Slot>> snapshot() const {
    std::vector<std::shared_ptr<Slot>> slots;
    MutexLock lock(state_->mutex);
    slots.reserve(state_->slots.size());
    for (const auto& [id, slot] : state_->slots) slots.push_back(slot);
    return slots;
  }

  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform

/*
 * Keeps observers as entries in a shared registry and delivers each post from a copy of the
 * matching entries, inline or through the main queue. Removal by token or by target takes entries
 * out under the registry lock. retire then marks their tokens unregistered and closes their
 * ListenerSlots outside that lock. A delivery holds its slot, and a weak target for target
 * observers, so a removed or released observer is skipped.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/dispatch/MainQueue.h"

namespace platform {

bool NotificationObserverToken::isRegistered() const {
  MutexLock lock(mutex_);
  return registered_;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Allocated and never deleted, so references to the default center stay valid through process
  // exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationObserver NotificationCenter::add(Entry entry) {
  // The token is always made here; any token already in the entry is replaced.
  entry.token = std::make_shared<NotificationObserverToken>();
  auto token = entry.token;
  MutexLock lock(registry_->mutex);
  registry_->entries.push_back(std::move(entry));
  return token;
}

NotificationObserver NotificationCenter::addObserver(const std::string& name, const void* object, DeliveryQueue queue,
                                                     NotificationBlock block) {
  return add(Entry{nullptr, name, object, queue, false, {}, nullptr,
                   std::make_shared<ListenerSlot<const Notification&>>(std::move(block))});
}

Subscription NotificationCenter::observe(const std::string& name, const void* object, DeliveryQueue queue,
                                         NotificationBlock block) {
  NotificationObserver token = addObserver(name, object, queue, std::move(block));
  // Holds the registry weakly, so a cancel after the center is destroyed does nothing.
  return Subscription([weak = std::weak_ptr<Registry>(registry_), token] {
    if (auto registry = weak.lock()) remove(*registry, token);
  });
}

NotificationObserver NotificationCenter::addObserver(const std::shared_ptr<void>& target, const std::string& name,
                                                     const void* object, DeliveryQueue queue,
                                                     NotificationBlock block) {
  // targetIdentity keeps the raw address, so removeObserver(const void*) still matches after the
  // weak target has expired.
  return add(Entry{nullptr, name, object, queue, true, target, target.get(),
                   std::make_shared<ListenerSlot<const Notification&>>(std::move(block))});
}

void NotificationCenter::retire(const std::vector<Entry>& removed) {
  for (const auto& entry : removed) {
    {
      MutexLock lock(entry.token->mutex_);
      entry.token->registered_ = false;
    }
    // close may block until a call on another thread returns, so it runs with no registry lock
    // held.
    entry.block->close();
  }
}

void NotificationCenter::removeObserver(const NotificationObserver& token) { remove(*registry_, token); }

void NotificationCenter::remove(Registry& registry, const NotificationObserver& token) {
  if (!token) return;
  std::vector<Entry> removed;
  {
    MutexLock lock(registry.mutex);
    for (const auto& e : registry.entries) {
      // Copied out before erasing, so their slots can be closed once the lock is released.
      if (e.token == token) removed.push_back(e);
    }
    std::erase_if(registry.entries, [&](const Entry& e) { return e.token == token; });
  }
  if (removed.empty()) {
    // Removed before, or never added here: still no longer registered.
    MutexLock lock(token->mutex_);
    token->registered_ = false;
  }
  retire(removed);
}

void NotificationCenter::removeObserver(const void* target) {
  std::vector<Entry> removed;
  {
    MutexLock lock(registry_->mutex);
    for (const auto& e : registry_->entries) {
      if (e.hasTarget && e.targetIdentity == target) removed.push_back(e);
    }
    std::erase_if(registry_->entries, [&](const Entry& e) { return e.hasTarget && e.targetIdentity == target; });
  }
  retire(removed);
}

void NotificationCenter::post(const std::string& name, const void* object, Json userInfo) {
  post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<Entry> matching;
  {
    MutexLock lock(registry_->mutex);
    for (const auto& e : registry_->entries) {
      if (!e.name.empty() && e.name != notification.name) continue;
      if (e.object != nullptr && e.object != notification.object) continue;
      matching.push_back(e);
    }
  }
  for (auto& e : matching) {
    // The task shares the slot and copies the notification, so a main-queue delivery that is still
    // queued when the observer is removed finds the slot closed and is dropped by call().
    auto deliver = [block = e.block, hasTarget = e.hasTarget, target = e.target, notification] {
      std::shared_ptr<void> alive;
      // A target observer whose target is gone is skipped; alive keeps the target for the length
      // of this one call.
      if (hasTarget && !(alive = target.lock())) return;
      block->call(notification);
    };
    if (e.queue == DeliveryQueue::MainQueue) {
      MainQueue::shared().post(std::move(deliver));
    } else {
      deliver();
    }
  }
}

std::size_t NotificationCenter::observerCount() const {
  MutexLock lock(registry_->mutex);
  return registry_->entries.size();
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  MutexLock lock(registry_->mutex);
  // Counts exact name matches only, so observers registered with an empty name are counted for no
  // name.
  return static_cast<std::size_t>(
      std::count_if(registry_->entries.begin(), registry_->entries.end(), [&](const Entry& entry) { return entry.name == name; }));
}

}  // namespace platform

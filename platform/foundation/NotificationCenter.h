#pragma once
// Named in-process notifications. An observer is a block (or a block bound
// weakly to a target) for one name, or every name when the name is empty,
// and one sender, or any sender when the sender is null. post() snapshots the
// matching observers in registration order and delivers outside the center's
// lock: a PostingThread observer runs inline on the posting thread; a
// MainQueue observer ("the main operation queue") gets a task posted to the
// main queue, never run inline. Each block lives in a ListenerSlot: once
// removeObserver returns, on any thread, the block does not run again (a
// delivery still queued is dropped, and removal waits for a call of the block
// in flight on another thread). Tokens are owned by the caller; the
// center forgets an observer only through removeObserver (a token that is
// dropped leaves its observer registered, as on the phone). observe() gives
// the same block observer as a Subscription instead, which removes it when
// cancelled or destroyed, also after the center is gone. Safe from any
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/ListenerSlot.h"
#include "platform/foundation/Subscription.h"
#include "platform/locking/Mutex.h"

namespace platform {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, by identity only
  Json userInfo = Json::object();
};

enum class DeliveryQueue { PostingThread, MainQueue };

class NotificationObserverToken;
using NotificationObserver = std::shared_ptr<NotificationObserverToken>;
using NotificationBlock = std::function<void(const Notification&)>;

class NotificationCenter {
public:
  static NotificationCenter& defaultCenter();
  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  NotificationObserver addObserver(const std::string& name, const void* object, DeliveryQueue queue,
                                   NotificationBlock block);
  // A block observer that lasts as long as the Subscription: once its
  // cancel returns, the block does not run again.
  Subscription observe(const std::string& name, const void* object, DeliveryQueue queue, NotificationBlock block);
  // Target observer: delivered only while `target` lives; removeObserver
  // with the target's identity removes all of its observers.
  NotificationObserver addObserver(const std::shared_ptr<void>& target, const std::string& name, const void* object,
                                   DeliveryQueue queue, NotificationBlock block);

  // Target-selector observer, delivered on the posting thread: calls
  // `selector` on `target` for as long as the target lives, never after it
  // was released (the target is held weakly, and kept alive only while one
  // delivery runs).
  template <class T>
  NotificationObserver addObserver(const std::shared_ptr<T>& target, void (T::*selector)(const Notification&),
                                   const std::string& name, const void* object) {
    std::weak_ptr<T> weak = target;
    return addObserver(std::static_pointer_cast<void>(target), name, object, DeliveryQueue::PostingThread,
                       [weak, selector](const Notification& notification) {
                         if (auto alive = weak.lock()) (alive.get()->*selector)(notification);
                       });
  }

  void removeObserver(const NotificationObserver& token);
  void removeObserver(const void* target);

  void post(const std::string& name, const void* object = nullptr, Json userInfo = Json::object());
  void post(const Notification& notification);

  // Observers currently registered (for tests).
  std::size_t observerCount() const;
  std::size_t observerCount(const std::string& name) const;  // observers of exactly this name

private:
  struct Entry {
    std::shared_ptr<NotificationObserverToken> token;
    std::string name;
    const void* object;
    DeliveryQueue queue;
    bool hasTarget;
    std::weak_ptr<void> target;
    const void* targetIdentity;
    std::shared_ptr<ListenerSlot<const Notification&>> block;
  };
  // Shared-owned, so that a Subscription may outlive the center.
  struct Registry {
    mutable Mutex mutex;
    std::vector<Entry> entries GUARDED_BY(mutex);
  };
  NotificationObserver add(Entry entry);
  static void remove(Registry& registry, const NotificationObserver& token);
  // Marks the removed observers' tokens unregistered and closes their slots.
  static void retire(const std::vector<Entry>& removed);

  const std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

// Opaque registration handle.
class NotificationObserverToken {
public:
  bool isRegistered() const;

private:
  friend class NotificationCenter;
  mutable Mutex mutex_;
  bool registered_ GUARDED_BY(mutex_) = true;
};

}  // namespace platform

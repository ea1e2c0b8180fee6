#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/dispatch/MainQueue.h"

namespace platform {

bool NotificationObserverToken::isRegistered() const {
  MutexLock lock(mutex_);
  return registered_;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationObserver NotificationCenter::add(Entry entry) {
  entry.token = std::make_shared<NotificationObserverToken>();
  auto token = entry.token;
  MutexLock lock(mutex_);
  entries_.push_back(std::move(entry));
  return token;
}

NotificationObserver NotificationCenter::addObserver(const std::string& name, const void* object, DeliveryQueue queue,
                                                     NotificationBlock block) {
  return add(Entry{nullptr, name, object, queue, false, {}, nullptr,
                   std::make_shared<NotificationBlock>(std::move(block))});
}

NotificationObserver NotificationCenter::addObserver(const std::shared_ptr<void>& target, const std::string& name,
                                                     const void* object, DeliveryQueue queue,
                                                     NotificationBlock block) {
  return add(Entry{nullptr, name, object, queue, true, target, target.get(),
                   std::make_shared<NotificationBlock>(std::move(block))});
}

void NotificationCenter::removeObserver(const NotificationObserver& token) {
  if (!token) return;
  {
    MutexLock lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
  }
  MutexLock lock(token->mutex_);
  token->registered_ = false;
}

void NotificationCenter::removeObserver(const void* target) {
  std::vector<std::shared_ptr<NotificationObserverToken>> removed;
  {
    MutexLock lock(mutex_);
    for (const auto& e : entries_) {
      if (e.hasTarget && e.targetIdentity == target) removed.push_back(e.token);
    }
    std::erase_if(entries_, [&](const Entry& e) { return e.hasTarget && e.targetIdentity == target; });
  }
  for (auto& token : removed) {
    MutexLock lock(token->mutex_);
    token->registered_ = false;
  }
}

void NotificationCenter::post(const std::string& name, const void* object, Json userInfo) {
  post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<Entry> matching;
  {
    MutexLock lock(mutex_);
    for (const auto& e : entries_) {
      if (!e.name.empty() && e.name != notification.name) continue;
      if (e.object != nullptr && e.object != notification.object) continue;
      matching.push_back(e);
    }
  }
  for (auto& e : matching) {
    auto deliver = [token = e.token, block = e.block, hasTarget = e.hasTarget, target = e.target, notification] {
      if (!token->isRegistered()) return;
      std::shared_ptr<void> alive;
      if (hasTarget && !(alive = target.lock())) return;
      (*block)(notification);
    };
    if (e.queue == DeliveryQueue::MainQueue) {
      MainQueue::shared().post(std::move(deliver));
    } else {
      deliver();
    }
  }
}

std::size_t NotificationCenter::observerCount() const {
  MutexLock lock(mutex_);
  return entries_.size();
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  MutexLock lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; }));
}

}  // namespace platform

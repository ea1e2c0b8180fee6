/*
 * Keeps, per activity id, a count of held events, an ended flag and an end state that waits, all
 * under one mutex, so that an end reported during a send is handed back by the last release and
 * never sent twice.
 */
#include "ActivityController/ActivityEventOrder.h"

namespace tessaly {

bool ActivityEventOrder::hold(const std::string& id) {
  platform::MutexLock lock(mutex_);
  // operator[] creates an entry for an id not seen before, so an id's first hold is tracked with
  // no separate insert.
  Entry& entry = entries_[id];
  if (entry.ended) return false;
  ++entry.holds;
  return true;
}

std::optional<std::string> ActivityEventOrder::release(const std::string& id) {
  platform::MutexLock lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.holds == 0) return std::nullopt;
  Entry& entry = it->second;
  // A hold that is not the last, or a last release with no waiting end, gives nothing; for
  // example, with holds 2 and an end waiting, the first release leaves 1 and the second gives the
  // state.
  if (--entry.holds > 0 || !entry.waitingEnd) {
    // Only entries with no holds that never ended are erased; ended entries stay so that later
    // holds and ends of that id are refused.
    if (entry.holds == 0 && !entry.ended) entries_.erase(it);
    return std::nullopt;
  }
  std::optional<std::string> state = std::move(entry.waitingEnd);
  entry.waitingEnd.reset();
  return state;
}

bool ActivityEventOrder::end(const std::string& id, const std::string& state) {
  platform::MutexLock lock(mutex_);
  // An entry is made even for an id that was never held, so the ended flag is remembered.
  Entry& entry = entries_[id];
  if (entry.ended) return false;
  entry.ended = true;
  if (entry.holds > 0) {
    entry.waitingEnd = state;
    return false;
  }
  return true;
}

bool ActivityEventOrder::hasEnded(const std::string& id) const {
  platform::MutexLock lock(mutex_);
  auto it = entries_.find(id);
  return it != entries_.end() && it->second.ended;
}

}  // namespace tessaly

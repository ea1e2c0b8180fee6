#pragma once
// The order of one activity's "onLiveActivityTokenEvent" events: its
// "ended" is the last event sent for its id, and it is sent once. Events of
// an activity go out between hold() and release(); an end reported while
// events of that id are held waits for the last release, and once the end
// is reported nothing more of that id is held (or sent). Ended ids are
// remembered for the life of the module instance.
//
// Threads: every function is safe from any thread. The lock is held only
// around the table; callers send their events outside it.
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/locking/Mutex.h"

namespace tessaly {

class ActivityEventOrder {
public:
  // False when the id's end was reported: send nothing for it.
  bool hold(const std::string& id) EXCLUDES(mutex_);
  // Ends a hold; gives the end state that waited for it, which the caller
  // now sends as "ended".
  std::optional<std::string> release(const std::string& id) EXCLUDES(mutex_);
  // Reports the id's end ("ended" or "dismissed"). True when the caller
  // sends "ended" now; false when it was reported before, or when it waits
  // for a hold (the last release gives it).
  bool end(const std::string& id, const std::string& state) EXCLUDES(mutex_);
  bool hasEnded(const std::string& id) const EXCLUDES(mutex_);

private:
  struct Entry {
    int holds = 0;
    bool ended = false;
    std::optional<std::string> waitingEnd;
  };

  mutable platform::Mutex mutex_;
  std::unordered_map<std::string, Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace tessaly

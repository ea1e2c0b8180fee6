#pragma once
// User defaults: string keys to JSON values, persisted in the sandbox's one
// defaults file. Every write replaces the file atomically, so a value that
// was set survives a relaunch (a new process over the same sandbox). The
// file is read at first use. Safe from any thread.
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/locking/Mutex.h"

namespace platform {

class UserDefaults {
public:
  static UserDefaults& standard();

  std::optional<Json> object(const std::string& key) const;
  void set(const std::string& key, Json value);
  void remove(const std::string& key);

private:
  UserDefaults() = default;
  void loadLocked() const REQUIRES(mutex_);
  void saveLocked() const REQUIRES(mutex_);

  mutable Mutex mutex_;
  mutable bool loaded_ GUARDED_BY(mutex_) = false;
  mutable Json values_ GUARDED_BY(mutex_) = Json::object();
};

}  // namespace platform

#pragma once
// User defaults: string keys to JSON values, persisted in the sandbox's one
// defaults file. Every write replaces the file atomically, so a value that
// was set survives a relaunch (a new process over the same sandbox). The
// file is read at first use. Safe from any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/locking/Mutex.h"

namespace platform {

// The largest defaults file a write may leave: what readFile reads back at
// the next launch. A larger file would read as no defaults at all.
inline constexpr std::uint64_t kMaxUserDefaultsFileBytes = kMaxReadFileBytes;

class UserDefaults {
public:
  static UserDefaults& standard();

  std::optional<Json> object(const std::string& key) const;
  // A value that would make the file larger than kMaxUserDefaultsFileBytes
  // is refused: the defaults stay as they were, in memory and in the file,
  // and the error says why. A file that cannot be written is an error too;
  // the value then stays set in memory and the next write saves it.
  std::optional<Error> set(const std::string& key, Json value);
  void remove(const std::string& key);

private:
  UserDefaults() = default;
  void loadLocked() const REQUIRES(mutex_);
  bool saveLocked(const std::string& text) const REQUIRES(mutex_);

  mutable Mutex mutex_;
  mutable bool loaded_ GUARDED_BY(mutex_) = false;
  mutable Json values_ GUARDED_BY(mutex_) = Json::object();
};

}  // namespace platform

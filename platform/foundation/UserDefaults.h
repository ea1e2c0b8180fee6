#pragma once
// User defaults: string keys to JSON values, persisted in the sandbox's one
// defaults file. Every write replaces the file atomically, so a value that
// was set survives a relaunch (a new process over the same sandbox). The
// file is read at first use. A file that is there but cannot be read (only
// ENOENT is no file) is never replaced by defaults made without it: it is
// read again at every use, and until a read succeeds every write fails with
// the error "cannot read <path>: <reason>", and the values set meanwhile are
// refused. A file that reads but does not decode, and what a read refuses
// (FileRead::refused), are replaced by the next write. Safe from any thread.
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
  [[nodiscard]] std::optional<Error> set(const std::string& key, Json value);
  [[nodiscard]] std::optional<Error> remove(const std::string& key);

private:
  UserDefaults() = default;
  // The error of a read that failed; the values are then not loaded.
  std::optional<Error> loadLocked() const REQUIRES(mutex_);
  std::optional<Error> saveLocked(const std::string& text) const REQUIRES(mutex_);

  mutable Mutex mutex_;
  mutable bool loaded_ GUARDED_BY(mutex_) = false;
  mutable Json values_ GUARDED_BY(mutex_) = Json::object();
};

}  // namespace platform

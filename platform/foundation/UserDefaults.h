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
//
// A WriteBatch holds the file back: while one is open, set, append and
// remove change the values at once (and refuse what would not fit, as
// always) but leave the file to the batch's commit, which writes it once for
// all of them. Work that stores many values in a row (delivering a batch of
// background results) costs one write instead of one per value. Each change
// costs the size of what it changes, not of the whole file.
#include <cstddef>
#include <cstdint>
#include <map>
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
  // The same, telling a key that holds nothing from a file that could not
  // be read ("cannot read <path>: <reason>"; no value then), for a caller
  // that keeps what it read.
  struct ObjectRead {
    std::optional<Json> value;
    std::optional<Error> error;
  };
  [[nodiscard]] ObjectRead objectOrError(const std::string& key) const;
  // A value that would make the file larger than kMaxUserDefaultsFileBytes
  // is refused: the defaults stay as they were, in memory and in the file,
  // and the error says why. A file that cannot be written is an error too;
  // the value then stays set in memory and the next write saves it.
  [[nodiscard]] std::optional<Error> set(const std::string& key, Json value);
  // Appends `element` to the array under `key` (a new array when the key
  // holds none), with the same bound and errors as set.
  [[nodiscard]] std::optional<Error> append(const std::string& key, Json element);
  [[nodiscard]] std::optional<Error> remove(const std::string& key);

  class WriteBatch {
  public:
    WriteBatch();
    // Commits, when commit() was not called.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    // Writes the file when a change since the last write waits for it (also
    // changes of other batches still open); the error when that fails, and
    // the changes stay for the next write. Once per batch.
    [[nodiscard]] std::optional<Error> commit();

  private:
    bool open_ = true;
  };

private:
  UserDefaults() = default;
  // The error of a read that failed; the values are then not loaded.
  std::optional<Error> loadLocked() const REQUIRES(mutex_);
  std::optional<Error> setLocked(const std::string& key, Json value) REQUIRES(mutex_);
  // Writes now, or marks the change for the batch's commit.
  std::optional<Error> changedLocked() REQUIRES(mutex_);
  std::optional<Error> writeLocked() REQUIRES(mutex_);
  std::size_t fileBytesLocked() const REQUIRES(mutex_);
  void recountLocked() const REQUIRES(mutex_);
  std::optional<Error> tooLarge(const std::string& key, std::size_t bytes) const;

  mutable Mutex mutex_;
  mutable bool loaded_ GUARDED_BY(mutex_) = false;
  mutable Json values_ GUARDED_BY(mutex_) = Json::object();
  // The bytes of each member's `"key":value` in the file, and their sum.
  mutable std::map<std::string, std::size_t> memberBytes_ GUARDED_BY(mutex_);
  mutable std::size_t memberTotal_ GUARDED_BY(mutex_) = 0;
  std::size_t openBatches_ GUARDED_BY(mutex_) = 0;
  bool unwritten_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform

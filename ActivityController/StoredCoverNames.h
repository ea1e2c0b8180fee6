#pragma once
// The names of the cover files that the cover pipeline itself wrote into the
// app-group container. The container's root is shared with whatever else the
// app group keeps there, and cover names come from URLs, so the pipeline
// deletes or replaces a file only when its name is on this list. The list is
// kept in the standard user defaults beside the download reports, so it
// survives restarts. Safe from any thread.
#include <string>
#include <vector>

#include "platform/locking/Mutex.h"

namespace tessaly {

inline constexpr const char* kStoredCoverNamesKey = "ActivityController.storedCoverFileNames";

class StoredCoverNames {
public:
  static StoredCoverNames& shared();

  bool contains(const std::string& fileName) const EXCLUDES(lock_);
  void insert(const std::string& fileName) EXCLUDES(lock_);
  void erase(const std::string& fileName) EXCLUDES(lock_);

private:
  StoredCoverNames() = default;
  // The stored list, read and written only under the lock.
  std::vector<std::string> loadLocked() const REQUIRES(lock_);
  void storeLocked(const std::vector<std::string>& names) REQUIRES(lock_);

  // Serialises the read-modify-write of the stored list.
  mutable platform::Mutex lock_;
};

}  // namespace tessaly

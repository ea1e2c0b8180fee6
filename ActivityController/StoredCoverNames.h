#pragma once
// The names of the cover files that the cover pipeline itself wrote into the
// app-group container. The container's root is shared with whatever else the
// app group keeps there, and cover names come from URLs, so the pipeline
// deletes or replaces a file only when its name is on this list. The list is
// kept in the standard user defaults beside the download reports, so it
// survives restarts. The names are read from there once and kept as a set,
// so a look-up or an insert costs the same whatever the list holds; an insert
// appends the one name to the stored list. While the defaults cannot be
// read, no name counts as stored and the read is tried again at the next
// use. Safe from any thread.
#include <set>
#include <string>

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
  // Reads the stored list at the first use that can read it.
  void loadLocked() const REQUIRES(lock_);

  // Serialises the changes of the stored list.
  mutable platform::Mutex lock_;
  mutable bool loaded_ GUARDED_BY(lock_) = false;
  mutable std::set<std::string> names_ GUARDED_BY(lock_);
};

}  // namespace tessaly

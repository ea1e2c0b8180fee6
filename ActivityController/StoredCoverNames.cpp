#include "ActivityController/StoredCoverNames.h"

#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"

namespace tessaly {

void StoredCoverNames::loadLocked() const {
  if (loaded_) return;
  // A file that could not be read is read again at the next use: until
  // then no name counts as stored, so nothing is replaced or removed.
  const auto stored = platform::UserDefaults::standard().objectOrError(kStoredCoverNamesKey);
  if (stored.error) {
    platform::systemLog("cannot read the stored cover names: " + stored.error->description);
    return;
  }
  loaded_ = true;
  if (!stored.value || !stored.value->is_array()) return;
  for (const auto& element : *stored.value) {
    if (element.is_string()) names_.insert(element.get<std::string>());
  }
}

StoredCoverNames& StoredCoverNames::shared() {
  static StoredCoverNames* names = new StoredCoverNames;
  return *names;
}

bool StoredCoverNames::contains(const std::string& fileName) const {
  platform::MutexLock lock(lock_);
  loadLocked();
  return names_.count(fileName) > 0;
}

void StoredCoverNames::insert(const std::string& fileName) {
  platform::MutexLock lock(lock_);
  loadLocked();
  if (!names_.insert(fileName).second) return;
  // Only what is stored counts: a name the defaults refused is not on the list.
  if (auto error = platform::UserDefaults::standard().append(kStoredCoverNamesKey, fileName)) {
    names_.erase(fileName);
    platform::systemLog("cannot store the cover name " + fileName + ": " + error->description);
  }
}

void StoredCoverNames::erase(const std::string& fileName) {
  platform::MutexLock lock(lock_);
  loadLocked();
  if (!names_.erase(fileName)) return;
  // Rare (a stored cover that no longer decodes): the stored list is written whole.
  std::vector<std::string> kept;
  const auto stored = platform::UserDefaults::standard().object(kStoredCoverNamesKey);
  if (stored && stored->is_array()) {
    for (const auto& element : *stored) {
      if (element.is_string() && element.get<std::string>() != fileName) kept.push_back(element.get<std::string>());
    }
  }
  if (auto error = platform::UserDefaults::standard().set(kStoredCoverNamesKey, platform::Json(kept))) {
    platform::systemLog("cannot store the cover names: " + error->description);
  }
}

}  // namespace tessaly

#include "ActivityController/StoredCoverNames.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/log/LogSink.h"

namespace tessaly {

std::vector<std::string> StoredCoverNames::loadLocked() const {
  std::vector<std::string> names;
  const auto stored = platform::UserDefaults::standard().object(kStoredCoverNamesKey);
  if (!stored || !stored->is_array()) return names;
  for (const auto& element : *stored) {
    if (element.is_string()) names.push_back(element.get<std::string>());
  }
  return names;
}

void StoredCoverNames::storeLocked(const std::vector<std::string>& names) {
  if (auto error = platform::UserDefaults::standard().set(kStoredCoverNamesKey, platform::Json(names))) {
    platform::systemLog("Failed to store cover names: " + error->description);
  }
}

StoredCoverNames& StoredCoverNames::shared() {
  static StoredCoverNames* names = new StoredCoverNames;
  return *names;
}

bool StoredCoverNames::contains(const std::string& fileName) const {
  platform::MutexLock lock(lock_);
  const auto names = loadLocked();
  return std::find(names.begin(), names.end(), fileName) != names.end();
}

void StoredCoverNames::insert(const std::string& fileName) {
  platform::MutexLock lock(lock_);
  auto names = loadLocked();
  if (std::find(names.begin(), names.end(), fileName) != names.end()) return;
  names.push_back(fileName);
  storeLocked(names);
}

void StoredCoverNames::erase(const std::string& fileName) {
  platform::MutexLock lock(lock_);
  auto names = loadLocked();
  const auto before = names.size();
  std::erase(names, fileName);
  if (names.size() != before) storeLocked(names);
}

}  // namespace tessaly

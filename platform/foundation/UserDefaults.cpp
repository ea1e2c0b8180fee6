#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

UserDefaults& UserDefaults::standard() {
  static UserDefaults* defaults = new UserDefaults;
  return *defaults;
}

void UserDefaults::loadLocked() const {
  if (loaded_) return;
  loaded_ = true;
  if (auto text = FileManager::readFile(Sandbox::userDefaultsFile())) {
    if (auto parsed = parseJson(*text); parsed && parsed->is_object()) values_ = std::move(*parsed);
  }
}

void UserDefaults::saveLocked() const { FileManager::writeAtomically(Sandbox::userDefaultsFile(), writeJson(values_)); }

std::optional<Json> UserDefaults::object(const std::string& key) const {
  MutexLock lock(mutex_);
  loadLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

void UserDefaults::set(const std::string& key, Json value) {
  MutexLock lock(mutex_);
  loadLocked();
  values_[key] = std::move(value);
  saveLocked();
}

void UserDefaults::remove(const std::string& key) {
  MutexLock lock(mutex_);
  loadLocked();
  values_.erase(key);
  saveLocked();
}

}  // namespace platform

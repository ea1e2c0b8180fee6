#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// Cocoa's file error codes for a write that failed and one that would not fit.
constexpr std::int64_t kDefaultsWriteUnknownError = 512;
constexpr std::int64_t kDefaultsOutOfSpaceError = 640;

}  // namespace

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

bool UserDefaults::saveLocked(const std::string& text) const {
  return FileManager::writeAtomically(Sandbox::userDefaultsFile(), text);
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
  MutexLock lock(mutex_);
  loadLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

std::optional<Error> UserDefaults::set(const std::string& key, Json value) {
  MutexLock lock(mutex_);
  loadLocked();
  std::optional<Json> previous;
  if (auto it = values_.find(key); it != values_.end()) previous = std::move(*it);
  values_[key] = std::move(value);
  const std::string text = writeJson(values_);
  if (text.size() > kMaxUserDefaultsFileBytes) {
    if (previous) {
      values_[key] = std::move(*previous);
    } else {
      values_.erase(key);
    }
    return Error{kFileErrorDomain, kDefaultsOutOfSpaceError,
                 "The value for \"" + key + "\" was not stored: the defaults would take " +
                     std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(kMaxUserDefaultsFileBytes) + " that are read back."};
  }
  if (!saveLocked(text)) {
    return Error{kFileErrorDomain, kDefaultsWriteUnknownError, "The defaults file couldn't be saved."};
  }
  return std::nullopt;
}

void UserDefaults::remove(const std::string& key) {
  MutexLock lock(mutex_);
  loadLocked();
  values_.erase(key);
  saveLocked(writeJson(values_));
}

}  // namespace platform

#include "platform/foundation/UserDefaults.h"

#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// Cocoa's file error codes for a write that failed and one that would not fit.
constexpr std::int64_t kDefaultsWriteUnknownError = 512;
constexpr std::int64_t kDefaultsOutOfSpaceError = 640;
constexpr std::int64_t kDefaultsReadUnknownError = 256;

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults* defaults = new UserDefaults;
  return *defaults;
}

std::optional<Error> UserDefaults::loadLocked() const {
  if (loaded_) return std::nullopt;
  const auto path = Sandbox::userDefaultsFile();
  const FileRead read = FileManager::read(path);
  if (read.failed()) {
    return Error{kFileErrorDomain, kDefaultsReadUnknownError,
                 "cannot read " + path.string() + ": " + std::strerror(read.error)};
  }
  loaded_ = true;
  if (read.bytes) {
    if (auto parsed = parseJson(*read.bytes); parsed && parsed->is_object()) values_ = std::move(*parsed);
  }
  return std::nullopt;
}

std::optional<Error> UserDefaults::saveLocked(const std::string& text) const {
  const auto path = Sandbox::userDefaultsFile();
  if (const int error = FileManager::writeFile(path, text); error != 0) {
    return Error{kFileErrorDomain, kDefaultsWriteUnknownError,
                 "The defaults file couldn't be saved: cannot write " + path.string() + ": " + std::strerror(error)};
  }
  return std::nullopt;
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
  if (auto unread = loadLocked()) return unread;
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
  return saveLocked(text);
}

std::optional<Error> UserDefaults::remove(const std::string& key) {
  MutexLock lock(mutex_);
  if (auto unread = loadLocked()) return unread;
  values_.erase(key);
  return saveLocked(writeJson(values_));
}

}  // namespace platform

/*
 * Keeps the process's defaults as one JSON object, loaded from the sandbox's defaults file on the
 * first access under the mutex. Each set and append is first checked against
 * kMaxUserDefaultsFileBytes using a cached byte count per member. The whole object is then written
 * back, unless a WriteBatch is open. In that case the write waits, marked unwritten, until a batch
 * commits. Values and counts change together, so a rejected change leaves both untouched.
 */
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// Cocoa's file error codes for a write that failed, one that would not fit,
// and a read that failed.
constexpr std::int64_t kDefaultsWriteUnknownError = 512;
constexpr std::int64_t kDefaultsOutOfSpaceError = 640;
constexpr std::int64_t kDefaultsReadUnknownError = 256;

// `"key":value` as the compact file writes it.
std::size_t memberBytesOf(const std::string& key, const Json& value) {
  // Key "a" with value 1 counts 3 + 1 + 1 = 5 bytes.
  return writeJson(Json(key)).size() + 1 + writeJson(value).size();
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // Allocated once and never freed, so no destructor runs at exit.
  static UserDefaults* defaults = new UserDefaults;
  return *defaults;
}

std::optional<Error> UserDefaults::loadLocked() const {
  if (loaded_) return std::nullopt;
  const auto path = Sandbox::userDefaultsFile();
  const FileRead read = FileManager::read(path);
  // A failed read leaves loaded_ false, so the next access tries again.
  if (read.failed()) {
    return Error{kFileErrorDomain, kDefaultsReadUnknownError,
                 "cannot read " + path.string() + ": " + std::strerror(read.error)};
  }
  loaded_ = true;
  if (read.bytes) {
    // Absent bytes, or text that is no JSON object, are ignored rather than reported.
    if (auto parsed = parseJson(*read.bytes); parsed && parsed->is_object()) values_ = std::move(*parsed);
  }
  recountLocked();
  return std::nullopt;
}

void UserDefaults::recountLocked() const {
  memberBytes_.clear();
  memberTotal_ = 0;
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    const std::size_t bytes = memberBytesOf(it.key(), it.value());
    memberBytes_[it.key()] = bytes;
    memberTotal_ += bytes;
  }
}

std::size_t UserDefaults::fileBytesLocked() const {
  // The braces, the members and the commas between them.
  return 2 + memberTotal_ + (memberBytes_.empty() ? 0 : memberBytes_.size() - 1);
}

std::optional<Error> UserDefaults::tooLarge(const std::string& key, std::size_t bytes) const {
  return Error{kFileErrorDomain, kDefaultsOutOfSpaceError,
               "The value for \"" + key + "\" was not stored: the defaults would take " + std::to_string(bytes) +
                   " bytes, more than the " + std::to_string(kMaxUserDefaultsFileBytes) + " that are read back."};
}

std::optional<Error> UserDefaults::writeLocked() {
  const auto path = Sandbox::userDefaultsFile();
  if (const int error = FileManager::writeFile(path, writeJson(values_)); error != 0) {
    // unwritten_ stays set after a failure, so a later batch commit writes again.
    unwritten_ = true;
    return Error{kFileErrorDomain, kDefaultsWriteUnknownError,
                 "The defaults file couldn't be saved: cannot write " + path.string() + ": " + std::strerror(error)};
  }
  unwritten_ = false;
  return std::nullopt;
}

std::optional<Error> UserDefaults::changedLocked() {
  // While a batch is open, the change is only marked, not written.
  if (openBatches_ > 0) {
    unwritten_ = true;
    return std::nullopt;
  }
  return writeLocked();
}

std::optional<Json> UserDefaults::object(const std::string& key) const { return objectOrError(key).value; }

UserDefaults::ObjectRead UserDefaults::objectOrError(const std::string& key) const {
  MutexLock lock(mutex_);
  if (auto unread = loadLocked()) return ObjectRead{std::nullopt, std::move(unread)};
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  return ObjectRead{*it, std::nullopt};
}

std::optional<Error> UserDefaults::set(const std::string& key, Json value) {
  MutexLock lock(mutex_);
  if (auto unread = loadLocked()) return unread;
  return setLocked(key, std::move(value));
}

std::optional<Error> UserDefaults::setLocked(const std::string& key, Json value) {
  const auto old = memberBytes_.find(key);
  const std::size_t oldBytes = old == memberBytes_.end() ? 0 : old->second;
  const std::size_t newBytes = memberBytesOf(key, value);
  const bool added = old == memberBytes_.end();
  // A replaced member swaps its old size for the new one; a new member adds a comma only when
  // other members exist.
  const std::size_t fileBytes = fileBytesLocked() - oldBytes + newBytes + (added && !memberBytes_.empty() ? 1 : 0);
  // Checked before anything changes, so a rejected value keeps the old one.
  if (fileBytes > kMaxUserDefaultsFileBytes) return tooLarge(key, fileBytes);
  values_[key] = std::move(value);
  memberTotal_ = memberTotal_ - oldBytes + newBytes;
  memberBytes_[key] = newBytes;
  return changedLocked();
}

std::optional<Error> UserDefaults::append(const std::string& key, Json element) {
  MutexLock lock(mutex_);
  if (auto unread = loadLocked()) return unread;
  const auto it = values_.find(key);
  // A missing or non-array value is replaced by a one-element array, sized as a fresh set.
  if (it == values_.end() || !it->is_array()) return setLocked(key, Json::array({std::move(element)}));
  const std::size_t oldBytes = memberBytes_[key];
  // Appending 2 to [1] adds its 1 byte plus a comma, so "[1]" grows to "[1,2]".
  const std::size_t newBytes = oldBytes + writeJson(element).size() + (it->empty() ? 0 : 1);
  const std::size_t fileBytes = fileBytesLocked() - oldBytes + newBytes;
  if (fileBytes > kMaxUserDefaultsFileBytes) return tooLarge(key, fileBytes);
  it->push_back(std::move(element));
  memberTotal_ = memberTotal_ - oldBytes + newBytes;
  memberBytes_[key] = newBytes;
  return changedLocked();
}

std::optional<Error> UserDefaults::remove(const std::string& key) {
  MutexLock lock(mutex_);
  if (auto unread = loadLocked()) return unread;
  // A key that was absent still counts as a change, and the file is rewritten.
  values_.erase(key);
  if (const auto it = memberBytes_.find(key); it != memberBytes_.end()) {
    memberTotal_ -= it->second;
    memberBytes_.erase(it);
  }
  return changedLocked();
}

UserDefaults::WriteBatch::WriteBatch() {
  auto& defaults = standard();
  MutexLock lock(defaults.mutex_);
  // Counts open batches on the shared instance; nothing is marked unwritten here.
  ++defaults.openBatches_;
}

UserDefaults::WriteBatch::~WriteBatch() {
  // An uncommitted batch commits on destruction, dropping any write error.
  if (open_) (void)commit();
}

std::optional<Error> UserDefaults::WriteBatch::commit() {
  // A second commit does nothing, so each batch lowers the count once.
  if (!open_) return std::nullopt;
  open_ = false;
  auto& defaults = standard();
  MutexLock lock(defaults.mutex_);
  --defaults.openBatches_;
  // Another batch's changes go too: each commit leaves what its own batch
  // changed on disk, whatever the others still do.
  if (!defaults.unwritten_) return std::nullopt;
  return defaults.writeLocked();
}

}  // namespace platform

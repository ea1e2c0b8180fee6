/*
 * Holds the single device's values behind one mutex, so every getter and setter can run on any
 * thread. The vendor identifier is made on first read unless it was set, setting the system
 * version also switches URL encoding, and key-value access reaches only the orientation.
 */
#include "platform/uikit/Device.h"

#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"

namespace platform {

Device& Device::current() {
  // Allocated once and never deleted, so the reference stays valid even while other statics are
  // destroyed.
  static Device* device = new Device;
  return *device;
}

std::string Device::model() const {
  MutexLock lock(mutex_);
  return model_;
}
std::string Device::systemName() const {
  MutexLock lock(mutex_);
  return systemName_;
}
std::string Device::systemVersion() const {
  MutexLock lock(mutex_);
  return systemVersion_;
}
std::optional<std::string> Device::identifierForVendor() const {
  MutexLock lock(mutex_);
  // The flag marks whether the value is decided, not the optional: after
  // setIdentifierForVendor(std::nullopt), reads answer none and no UUID is made.
  if (!vendorIdentifierSet_) {
    vendorIdentifierSet_ = true;
    identifierForVendor_ = makeUUIDString();
  }
  return identifierForVendor_;
}
int Device::orientation() const {
  MutexLock lock(mutex_);
  return orientation_;
}

bool Device::isSystemVersionAtLeast(int major, int minor) const {
  return platform::isSystemVersionAtLeast(systemVersion(), major, minor);
}

void Device::setModel(std::string model) {
  MutexLock lock(mutex_);
  model_ = std::move(model);
}
void Device::setSystemVersion(std::string version) {
  {
    // The lock is released before the check below, because the check locks mutex_ again through
    // systemVersion().
    MutexLock lock(mutex_);
    systemVersion_ = std::move(version);
  }
  // The platform's URL parsing changed with iOS 17.
  URL::setEncodesInvalidCharacters(isSystemVersionAtLeast(17));
}
void Device::setIdentifierForVendor(std::optional<std::string> identifier) {
  MutexLock lock(mutex_);
  vendorIdentifierSet_ = true;
  identifierForVendor_ = std::move(identifier);
}
void Device::setOrientation(int orientation) {
  MutexLock lock(mutex_);
  orientation_ = orientation;
}

CallRecorder<std::pair<std::string, int>>& Device::keyValueSettings() {
  static auto* recorder = new CallRecorder<std::pair<std::string, int>>;
  return *recorder;
}

void Device::setValueForKey(const std::string& key, std::any value) {
  if (key != "orientation") return;
  // Only an int value counts; a value of any other type is ignored, without setting or recording.
  const int* orientation = std::any_cast<int>(&value);
  if (!orientation) return;
  setOrientation(*orientation);
  keyValueSettings().record({key, *orientation});
}

std::any Device::valueForKey(const std::string& key) const {
  if (key == "orientation") return orientation();
  return {};
}

}  // namespace platform

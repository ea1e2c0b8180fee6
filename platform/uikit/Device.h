#pragma once
// The device: model, system name and version (for the version gates), the
// vendor identifier (which may be missing) and the orientation value. Tests
// and the runner set the values before the system reads them. Safe from any
// thread.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/CallRecorder.h"
#include "platform/runtime/RuntimeObject.h"

#include "platform/locking/Mutex.h"

namespace platform {

class Device final : public RuntimeObject {
public:
  static Device& current();

  std::string model() const;
  std::string systemName() const;
  std::string systemVersion() const;
  // The vendor identifier: an upper-case UUID, made at first use unless set.
  std::optional<std::string> identifierForVendor() const;
  int orientation() const;

  // True when the system version is at least major.minor.
  bool isSystemVersionAtLeast(int major, int minor = 0) const;

  void setModel(std::string model);
  // Also sets the URL parsing of that version (see URL.h).
  void setSystemVersion(std::string version);
  void setIdentifierForVendor(std::optional<std::string> identifier);
  void setOrientation(int orientation);

  // Key-value setting: "orientation" with an int sets the orientation value
  // (and is recorded, key and value, in order); other keys are ignored.
  void setValueForKey(const std::string& key, std::any value) override;
  std::any valueForKey(const std::string& key) const override;
  static CallRecorder<std::pair<std::string, int>>& keyValueSettings();

private:
  Device() = default;
  mutable Mutex mutex_;
  std::string model_ GUARDED_BY(mutex_) = "iPhone";
  std::string systemName_ GUARDED_BY(mutex_) = "iOS";
  std::string systemVersion_ GUARDED_BY(mutex_) = "17.4";
  mutable bool vendorIdentifierSet_ GUARDED_BY(mutex_) = false;
  mutable std::optional<std::string> identifierForVendor_ GUARDED_BY(mutex_);
  int orientation_ GUARDED_BY(mutex_) = 1;  // portrait
};

}  // namespace platform

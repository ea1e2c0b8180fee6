/*
 * Picks the shared-container group once per process, on first use, from the main bundle
 * identifier.
 */
#include "ActivityController/AppGroup.h"

#include "platform/foundation/Bundle.h"

namespace tessaly {

const std::string& appGroupIdentifier() {
  static const std::string identifier = [] {
    // A missing identifier reads as empty and so gets the default group.
    const std::string bundleId = platform::Bundle::main().bundleIdentifier().value_or("");
    return std::string(bundleId.find("tessalytv") != std::string::npos ? kTessalyTVAppGroup : kDefaultAppGroup);
  }();
  return identifier;
}

}  // namespace tessaly

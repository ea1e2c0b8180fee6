// The bounds on what JavaScript sends: identifiers and breadcrumbs over
// their size are refused, and the oldest breadcrumbs go past the count or
// the total size.
#include <utility>

#include "platform/dispatch/Clock.h"
#include "platform/modulehost/ModuleException.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace tessaly {
namespace {

using platform::Json;

}  // namespace

void NativeCrashLoggerModule::setIdentifiers(const Json& identifiers) {
  for (auto it = identifiers.begin(); it != identifiers.end(); ++it) {
    if (!it->is_string()) throw platform::ModuleException("ERR_ARGUMENT_TYPE", "identifiers must be strings");
  }
  // Only what is kept goes into every report; other keys are ignored, whatever their size.
  for (const char* key : {"userId", "visitorId", "visitId"}) {
    auto it = identifiers.find(key);
    if (it != identifiers.end() && it->get_ref<const std::string&>().size() > kMaxIdentifierBytes) {
      throw platform::ModuleException("ERR_ARGUMENT_SIZE", "identifiers must be at most " +
                                                               std::to_string(kMaxIdentifierBytes) + " bytes long");
    }
  }
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = identifiers.find(key);
    if (it == identifiers.end()) return std::nullopt;
    return it->get<std::string>();
  };
  platform::MutexLock lock(stateMutex_);
  state_.userId = text("userId").value_or("unknown");
  state_.visitorId = text("visitorId");
  state_.visitId = text("visitId");
  publishCrashContextLocked();
}

void NativeCrashLoggerModule::addBreadcrumb(const Json& breadcrumb) {
  Breadcrumb crumb = toAnyCodable(breadcrumb);
  if (crumb.find("ts") == crumb.end()) crumb.emplace("ts", AnyCodable(platform::currentTimeMs()));
  auto texts = EncodedBreadcrumbs::encode(crumb);
  if (texts.largest() > kMaxBreadcrumbBytes) {
    throw platform::ModuleException("ERR_ARGUMENT_SIZE", "a breadcrumb must take at most " +
                                                             std::to_string(kMaxBreadcrumbBytes) + " bytes as JSON");
  }
  {
    platform::MutexLock lock(stateMutex_);
    encodedBreadcrumbs_.append(std::move(texts));
    trimBreadcrumbsLocked(kMaxBreadcrumbs);
    publishCrashContextLocked();
  }
  (void)saveState();  // a failed save is ignored (see saveState)
}

void NativeCrashLoggerModule::trimBreadcrumbsLocked(std::size_t maxCount) {
  const std::size_t excess = encodedBreadcrumbs_.oldestBeyond(maxCount, kMaxBreadcrumbsBytes);
  if (excess > 0) encodedBreadcrumbs_.dropOldest(excess);
}

}  // namespace tessaly

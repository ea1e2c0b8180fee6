/*
 * Completes every fetch at once, on the calling thread.
 */
#include "brownfield/ManifestProvider.h"

#include "platform/foundation/Json.h"

namespace tessaly {

void ManifestProvider::fetchManifest(const std::optional<platform::URL>&, const Completion& completion) {
  // An empty completion is not called.
  if (completion) completion(std::nullopt, std::nullopt);
}

}  // namespace tessaly

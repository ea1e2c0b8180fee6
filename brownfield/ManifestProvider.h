#pragma once
// The manifest hook of brownfield builds: there is no manifest to fetch.
// Nothing in the framework calls it.
#include <functional>
#include <optional>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/URL.h"

namespace tessaly {

class ManifestProvider {
public:
  using Completion = std::function<void(const std::optional<platform::Json>& manifest,
                                        const std::optional<platform::URL>& url)>;
  // Ignores `bundleURL` and calls `completion` at once, on the calling
  // thread, with no manifest and no URL.
  static void fetchManifest(const std::optional<platform::URL>& bundleURL, const Completion& completion);
};

}  // namespace tessaly

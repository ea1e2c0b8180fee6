#pragma once
// React Native's bridge as the factory delegate's source-URL hook sees it:
// only the bundle URL the bridge was given, if any. A value.
#include <optional>

#include "platform/foundation/URL.h"

namespace platform {

struct Bridge {
  std::optional<URL> bundleURL;
};

}  // namespace platform

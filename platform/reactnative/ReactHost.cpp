/*
 * Runs the invalidation handlers when the host is destroyed, newest first, skipping empty ones.
 */
#include "platform/reactnative/ReactHost.h"

namespace platform {

ReactHost::~ReactHost() {
  for (auto it = invalidationHandlers_.rbegin(); it != invalidationHandlers_.rend(); ++it) {
    if (*it) (*it)();
  }
}

}  // namespace platform

#pragma once
// The host manager's instance operations as runtime messages (the selectors
// are listed in ReactNativeHostManager.h). Added once, when the class is
// registered.
#include "platform/runtime/ClassRegistry.h"

namespace tessaly {

void addHostManagerMessages(platform::RuntimeClass& cls);

}  // namespace tessaly

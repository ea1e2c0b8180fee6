#pragma once
// A box around one host subscriber of a shared-state key. Its identity finds
// the subscription to remove; its slot makes the removal final: once
// unsubscribed, the callback does not run again (see ListenerSlot).
#include "brownfield/SharedValue.h"
#include "platform/foundation/ListenerSlot.h"

namespace tessaly {

using ListenerRef = platform::ListenerSlot<const SharedValue&>;

}  // namespace tessaly

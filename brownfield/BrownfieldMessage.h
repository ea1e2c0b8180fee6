#pragma once
// A brownfield message: string keys to values of any kind (a JSON object;
// null stands for an absent value), and a native listener of messages.
#include <functional>

#include "platform/foundation/Json.h"

namespace tessaly {

using BrownfieldMessage = platform::Json;
using BrownfieldMessageListener = std::function<void(const BrownfieldMessage&)>;

}  // namespace tessaly

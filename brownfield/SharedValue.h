#pragma once
// A shared-state value: a value of any kind, or none.
#include <optional>

#include "platform/foundation/Json.h"

namespace tessaly {

using SharedValue = std::optional<platform::Json>;

// JavaScript's form of a value: none is null.
inline platform::Json javaScriptValue(const SharedValue& value) { return value ? *value : platform::Json(nullptr); }

}  // namespace tessaly

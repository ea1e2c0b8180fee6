#pragma once
// What the system asks a live-activity widget for, and what it gets back:
// the lock-screen view or the Dynamic Island. Serialised as
// {"lockScreen": <view>} or {"dynamicIsland": <island>}.
#include <string>
#include <variant>

#include "platform/foundation/JsonFwd.h"
#include "platform/view/DynamicIsland.h"
#include "platform/view/View.h"

namespace platform::view {

enum class ActivitySurface { LockScreen, DynamicIsland };

using ActivityPresentation = std::variant<View, DynamicIsland>;

const char* name(ActivitySurface surface);  // "lockScreen", "dynamicIsland"
Json toJson(const ActivityPresentation& presentation);
std::string dumpText(const ActivityPresentation& presentation);

}  // namespace platform::view

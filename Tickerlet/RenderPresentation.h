#pragma once
// One presentation of a running activity, as the system asks the extension
// for it, at a given time: for tests and for hosts that render in process.
// Goes through the widget bundle exactly as the extension program does.
#include <cstdint>

#include "LiveActivityContract/WidgetAttributes.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/view/ActivityPresentation.h"

namespace tickerlet {

enum class Staleness { Active, Stale };

platform::view::ActivityPresentation presentActivity(const liveactivity::WidgetAttributes::ContentState& state, Staleness staleness,
                                                     platform::view::ActivitySurface surface, std::int64_t nowMs);

// The presentation as the program prints it: {"lockScreen": ...} or {"dynamicIsland": ...}.
platform::Json renderPresentation(const liveactivity::WidgetAttributes::ContentState& state, Staleness staleness,
                                  platform::view::ActivitySurface surface, std::int64_t nowMs);

}  // namespace tickerlet

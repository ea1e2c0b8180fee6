#pragma once
// The strict reading of the activity-state JSON text. It never fails: text
// that does not decode, for whatever reason at whatever depth, gives the
// default activity state and one system-log line kDecodeFailureLogLine.
#include <string_view>

#include "LiveActivityContract/ActivityStateJson.h"
#include "Tickerlet/ActivityState.h"

namespace tickerlet {

inline constexpr std::string_view kDecodeFailureLogLine = liveactivity::kActivityStateDecodeFailure;

ActivityState decodeActivityState(std::string_view data);

}  // namespace tickerlet

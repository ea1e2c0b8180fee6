#pragma once
// The app group whose shared container holds the cover files. Chosen once
// per process from the main bundle identifier: the tessalytv app has its own
// group. Safe from any thread.
#include <string>

#include "LiveActivityContract/CoverFiles.h"

namespace tessaly {

inline constexpr const char* kTessalyTVAppGroup = "group.com.quorra.app.tessalytv";
inline constexpr const char* kDefaultAppGroup = liveactivity::kCoverAppGroup;  // the one the extension reads

const std::string& appGroupIdentifier();

}  // namespace tessaly

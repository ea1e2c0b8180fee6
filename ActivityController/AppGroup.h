#pragma once
// The app group whose shared container holds the cover files. Chosen once
// per process from the main bundle identifier: the tessalytv app has its own
// group. Safe from any thread.
#include <string>

namespace tessaly {

inline constexpr const char* kTessalyTVAppGroup = "group.com.quorra.app.tessalytv";
inline constexpr const char* kDefaultAppGroup = "group.org.reactjs.native.Quorra.App.Marro";

const std::string& appGroupIdentifier();

}  // namespace tessaly

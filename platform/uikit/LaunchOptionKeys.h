#pragma once
// UIKit's launch-option keys that the stand-in platform uses. A launch from a
// link carries the URL's text under kLaunchOptionsURLKey, and the opening
// app's identifier under kLaunchOptionsSourceApplicationKey when there is
// one; the open-URL options that follow the launch carry that identifier
// under kOpenURLOptionsSourceApplicationKey (OpenURLOptionKeys.h).
namespace platform {

inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "sourceApplication";

}  // namespace platform

#pragma once
// UIKit's launch-option keys and open-URL option keys that the stand-in
// platform uses. A launch from a link carries the URL's text under
// kLaunchOptionsURLKey, and the opening app's identifier under
// kLaunchOptionsSourceApplicationKey when there is one; the open-URL options
// that follow the launch carry that identifier under the same key.
namespace platform {

inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "sourceApplication";
inline constexpr const char* kOpenURLOptionsSourceApplicationKey = "sourceApplication";

}  // namespace platform

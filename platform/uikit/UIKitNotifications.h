#pragma once
// The names of UIKit's application and scene notifications, posted on the
// default notification center by the simulated system (see SystemEvents).
namespace platform {

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// Posted by the simulated system with the scene as object (see SceneEvents):
// will-connect when a scene connects, before its delegate hears of it; the
// others as the scene's activation state changes.
inline constexpr const char* kSceneWillConnectNotification = "UISceneWillConnectNotification";
inline constexpr const char* kSceneDidActivateNotification = "UISceneDidActivateNotification";
inline constexpr const char* kSceneWillDeactivateNotification = "UISceneWillDeactivateNotification";
inline constexpr const char* kSceneDidEnterBackgroundNotification = "UISceneDidEnterBackgroundNotification";
inline constexpr const char* kSceneWillEnterForegroundNotification = "UISceneWillEnterForegroundNotification";
inline constexpr const char* kSceneDidDisconnectNotification = "UISceneDidDisconnectNotification";

}  // namespace platform

#pragma once
// Classes that the framework does not link and reaches only by runtime name
// (see RuntimeLookup). The host and its vendor libraries register them; the
// framework never does. Arguments are passed as RuntimeLookup::ClassMethod
// arguments (std::any), in the order and with the types listed here.
namespace tessaly::vendor {

// The host's launch-health class. Class methods without arguments whose
// results are ignored.
inline constexpr const char* kLaunchHealthClass = "TessalyRNLaunchHealth";
inline constexpr const char* kLaunchStarted = "launchStarted";
inline constexpr const char* kLaunchedInBackground = "launchedInBackground";
inline constexpr const char* kLaunchedInForeground = "launchedInForeground";
inline constexpr const char* kBecameHealthy = "becameHealthy";

// Firebase App Check's React Native module: its shared instance, not kept.
inline constexpr const char* kFirebaseAppCheckClass = "RNFBAppCheckModule";
inline constexpr const char* kFirebaseAppCheckSharedInstance = "sharedInstance";

// Firebase core: configures the default app.
inline constexpr const char* kFirebaseAppClass = "FIRApp";
inline constexpr const char* kFirebaseConfigure = "configure";

// Branch deep-link attribution's React Native module.
inline constexpr const char* kBranchClass = "RNBranch";
// Arguments: std::optional<platform::LaunchOptions>, bool (referrable).
inline constexpr const char* kBranchInitSession = "initSessionWithLaunchOptions:isReferrable:";
// Arguments: platform::Application*, platform::URL, platform::OpenURLOptions.
inline constexpr const char* kBranchOpenURL = "application:openURL:options:";
// Arguments: platform::UserActivity.
inline constexpr const char* kBranchContinueUserActivity = "continueUserActivity:";

// The boot-splash component.
inline constexpr const char* kBootSplashClass = "RNBootSplash";
// Arguments: std::string (storyboard name), std::shared_ptr<platform::View>
// (the root view).
inline constexpr const char* kBootSplashShow = "initWithStoryboard:rootView:";
// No argument.
inline constexpr const char* kBootSplashHide = "hide";

}  // namespace tessaly::vendor

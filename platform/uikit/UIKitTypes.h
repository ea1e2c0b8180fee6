#pragma once
// Value types that UIKit passes to application-delegate callbacks.
// Application and Window are classes of their own (Application.h, Window.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/RuntimeObject.h"

namespace platform {

class Application;
class Window;

// Launch options keyed by UIKit's launch-option keys; "none" is a distinct
// value (std::nullopt), never an empty object.
using LaunchOptions = Json;
using OpenURLOptions = Json;

struct UserActivity {
  std::string activityType;
  std::optional<URL> webpageURL;
  Json userInfo = Json::object();
};

struct ShortcutItem {
  std::string type;
  std::string localizedTitle;
  Json userInfo = Json::object();
};

enum class BackgroundFetchResult { NewData, NoData, Failed };

using RestorableObjects = std::vector<std::shared_ptr<RuntimeObject>>;
// The restoration handler of continue-user-activity.
using RestorationHandler = std::function<void(std::optional<RestorableObjects>)>;

// Interface orientation masks, as bit sets.
using InterfaceOrientationMask = std::uint32_t;
inline constexpr InterfaceOrientationMask kOrientationPortrait = 1u << 1;
inline constexpr InterfaceOrientationMask kOrientationPortraitUpsideDown = 1u << 2;
inline constexpr InterfaceOrientationMask kOrientationLandscapeLeft = 1u << 4;
inline constexpr InterfaceOrientationMask kOrientationLandscapeRight = 1u << 3;
inline constexpr InterfaceOrientationMask kOrientationLandscape = kOrientationLandscapeLeft | kOrientationLandscapeRight;
inline constexpr InterfaceOrientationMask kOrientationAll =
    kOrientationPortrait | kOrientationPortraitUpsideDown | kOrientationLandscape;
inline constexpr InterfaceOrientationMask kOrientationAllButUpsideDown = kOrientationPortrait | kOrientationLandscape;

}  // namespace platform

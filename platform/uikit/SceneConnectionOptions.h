#pragma once
// What UIKit passes along when a scene connects: the URL contexts (each a
// URL with the options it was opened with), the user activities and a
// shortcut item that opened it. URL contexts and user activities are sets:
// their order carries no meaning. Values.
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIKitTypes.h"

namespace platform {

struct URLContextOptions {
  // The bundle identifier of the app that opened the URL, when known.
  std::optional<std::string> sourceApplication;
  std::optional<Json> annotation;
  bool openInPlace = false;
};

struct URLContext {
  URL url;
  URLContextOptions options;
};

struct SceneConnectionOptions {
  std::vector<URLContext> urlContexts;
  std::vector<UserActivity> userActivities;
  std::optional<ShortcutItem> shortcutItem;
};

}  // namespace platform

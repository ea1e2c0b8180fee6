#pragma once
// What UIKit passes along when a scene connects: the URL contexts, a user
// activity and a shortcut item that opened it. A value.
#include <optional>
#include <vector>

#include "platform/uikit/UIKitTypes.h"

namespace platform {

struct URLContext {
  URL url;
  OpenURLOptions options = Json::object();
};

struct SceneConnectionOptions {
  std::vector<URLContext> urlContexts;
  std::optional<UserActivity> userActivity;
  std::optional<ShortcutItem> shortcutItem;
};

}  // namespace platform

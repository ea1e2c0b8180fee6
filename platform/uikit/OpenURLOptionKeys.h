#pragma once
// UIKit's keys of open-URL options (OpenURLOptions, a JSON object) and of
// the shortcut-item launch option, with the shortcut item carried as JSON:
// {"type": ..., "localizedTitle": ..., "userInfo": {...}}.
#include <optional>

#include "platform/uikit/UIKitTypes.h"

namespace platform {

inline constexpr const char* kOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr const char* kOpenURLOptionsAnnotationKey = "UIApplicationOpenURLOptionsAnnotationKey";
inline constexpr const char* kOpenURLOptionsOpenInPlaceKey = "UIApplicationOpenURLOptionsOpenInPlaceKey";

inline constexpr const char* kLaunchOptionsShortcutItemKey = "UIApplicationLaunchOptionsShortcutItemKey";

inline Json shortcutItemJson(const ShortcutItem& item) {
  return Json{{"type", item.type}, {"localizedTitle", item.localizedTitle}, {"userInfo", item.userInfo}};
}

// None unless `value` is an object with a string "type".
inline std::optional<ShortcutItem> shortcutItemFromJson(const Json& value) {
  if (!value.is_object() || !value.contains("type") || !value["type"].is_string()) return std::nullopt;
  ShortcutItem item;
  item.type = value["type"].get<std::string>();
  if (auto it = value.find("localizedTitle"); it != value.end() && it->is_string()) item.localizedTitle = it->get<std::string>();
  if (auto it = value.find("userInfo"); it != value.end() && it->is_object()) item.userInfo = *it;
  return item;
}

}  // namespace platform

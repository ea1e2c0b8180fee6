#pragma once
// The live-activity attributes and content state. The extension declares the
// same two types with the same coding; change neither without the other.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace tessaly {

// No stored fields: every activity is requested with an empty value.
struct WidgetAttributes {
  static constexpr std::string_view kTypeName = "WidgetAttributes";

  // The content state: the activity-state JSON text, carried unchanged.
  struct ContentState {
    std::string data;

    platform::Json encode() const;
    // No value when "data" is missing or not a string.
    static std::optional<ContentState> decode(const platform::Json& encoded);

    bool operator==(const ContentState& other) const { return data == other.data; }
  };

  platform::Json encode() const { return platform::Json::object(); }
  // Reads nothing, so any encoded form decodes.
  static std::optional<WidgetAttributes> decode(const platform::Json&) { return WidgetAttributes{}; }
};

}  // namespace tessaly

template <>
struct std::hash<tessaly::WidgetAttributes::ContentState> {
  std::size_t operator()(const tessaly::WidgetAttributes::ContentState& state) const noexcept {
    return std::hash<std::string>{}(state.data);
  }
};

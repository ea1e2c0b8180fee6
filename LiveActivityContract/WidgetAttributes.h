#pragma once
// The live-activity attributes and content state: the framework requests and
// updates activities with them, the system hands them to the extension. The
// attributes carry nothing and decode from anything; the content state is
// {"data": "<activity state JSON text>"} and decodes only when "data" is
// present and a string.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace liveactivity {

// No stored fields: every activity is requested with an empty value.
struct WidgetAttributes {
  static constexpr std::string_view kTypeName = "WidgetAttributes";

  // The content state: the activity-state JSON text, carried unchanged.
  struct ContentState {
    std::string data;

    nlohmann::json encode() const { return nlohmann::json{{"data", data}}; }
    // No value when "data" is missing or not a string.
    static std::optional<ContentState> decode(const nlohmann::json& encoded) {
      if (!encoded.is_object()) return std::nullopt;
      const auto it = encoded.find("data");
      if (it == encoded.end() || !it->is_string()) return std::nullopt;
      return ContentState{it->get<std::string>()};
    }

    friend bool operator==(const ContentState&, const ContentState&) = default;
  };

  nlohmann::json encode() const { return nlohmann::json::object(); }
  // Reads nothing, so any encoded form decodes.
  static std::optional<WidgetAttributes> decode(const nlohmann::json&) { return WidgetAttributes{}; }

  friend bool operator==(const WidgetAttributes&, const WidgetAttributes&) = default;
};

}  // namespace liveactivity

template <>
struct std::hash<liveactivity::WidgetAttributes::ContentState> {
  std::size_t operator()(const liveactivity::WidgetAttributes::ContentState& state) const noexcept {
    return std::hash<std::string>{}(state.data);
  }
};

#pragma once
// The live-activity attributes and content state, with the coding that the
// framework uses for the same types: the attributes carry nothing and decode
// from anything; the content state is {"data": "<activity state JSON text>"}
// and decodes only when "data" is present and a string.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tickerlet {

struct WidgetAttributes {
  static constexpr std::string_view kTypeName = "WidgetAttributes";

  struct ContentState {
    std::string data;

    static std::optional<ContentState> decode(const nlohmann::json& json) {
      if (!json.is_object()) return std::nullopt;
      auto it = json.find("data");
      if (it == json.end() || !it->is_string()) return std::nullopt;
      return ContentState{it->get<std::string>()};
    }
    nlohmann::json encode() const { return nlohmann::json{{"data", data}}; }

    friend bool operator==(const ContentState&, const ContentState&) = default;
  };

  static std::optional<WidgetAttributes> decode(const nlohmann::json&) { return WidgetAttributes{}; }
  nlohmann::json encode() const { return nlohmann::json::object(); }

  friend bool operator==(const WidgetAttributes&, const WidgetAttributes&) = default;
};

}  // namespace tickerlet

template <>
struct std::hash<tickerlet::WidgetAttributes::ContentState> {
  std::size_t operator()(const tickerlet::WidgetAttributes::ContentState& state) const noexcept {
    return std::hash<std::string>{}(state.data);
  }
};

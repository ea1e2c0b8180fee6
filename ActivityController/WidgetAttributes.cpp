/*
 * Encodes the content state as the one-key object {"data": text} and reads it back, refusing
 * anything that is not an object with a string "data".
 */
#include "ActivityController/WidgetAttributes.h"

namespace tessaly {

platform::Json WidgetAttributes::ContentState::encode() const { return platform::Json{{"data", data}}; }

std::optional<WidgetAttributes::ContentState> WidgetAttributes::ContentState::decode(const platform::Json& encoded) {
  if (!encoded.is_object()) return std::nullopt;
  const auto data = encoded.find("data");
  if (data == encoded.end() || !data->is_string()) return std::nullopt;
  return ContentState{data->get<std::string>()};
}

}  // namespace tessaly

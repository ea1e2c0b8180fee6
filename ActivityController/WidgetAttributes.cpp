#include "ActivityController/WidgetAttributes.h"

namespace tessaly {

platform::Json WidgetAttributes::ContentState::encode() const { return platform::Json{{"data", data}}; }

WidgetAttributes::ContentState WidgetAttributes::ContentState::decode(const platform::Json& encoded) {
  return ContentState{encoded.at("data").get<std::string>()};
}

}  // namespace tessaly

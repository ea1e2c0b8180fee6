/*
 * Scans the bundle's widgets in order and returns the first non-null configuration whose
 * attributes type matches, any type when the request is empty, else null.
 */
#include "platform/view/WidgetBundle.h"

namespace platform::view {

std::shared_ptr<const WidgetConfiguration> WidgetBundle::configuration(std::string_view attributesType) const {
  for (const auto& widget : body()) {
    auto configuration = widget->body();
    if (configuration && (attributesType.empty() || configuration->attributesType() == attributesType)) {
      return configuration;
    }
  }
  return nullptr;
}

}  // namespace platform::view

#pragma once
// The principal of a widget extension: a bundle of widgets, each of which
// gives one configuration. The system builds the bundle once per extension
// process and asks it for the configuration of an activity's attributes type.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/view/ActivityConfiguration.h"

namespace platform::view {

class Widget {
public:
  virtual ~Widget() = default;
  virtual std::shared_ptr<const WidgetConfiguration> body() const = 0;
};

class WidgetBundle {
public:
  virtual ~WidgetBundle() = default;
  virtual std::vector<std::shared_ptr<const Widget>> body() const = 0;

  // The configuration for activities of `attributesType`; with an empty type
  // the bundle's first one. None when no widget has one.
  std::shared_ptr<const WidgetConfiguration> configuration(std::string_view attributesType = {}) const;
};

}  // namespace platform::view

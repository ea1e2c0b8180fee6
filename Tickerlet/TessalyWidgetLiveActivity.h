#pragma once
// The extension's one widget: the live-activity configuration for
// WidgetAttributes. Each closure decodes the content state afresh, so a
// state that does not decode is logged once per closure call.
#include <memory>

#include "LiveActivityContract/WidgetAttributes.h"
#include "platform/view/WidgetBundle.h"

namespace tickerlet {

class TessalyWidgetLiveActivity final : public platform::view::Widget {
public:
  using Configuration = platform::view::ActivityConfiguration<liveactivity::WidgetAttributes>;
  using Context = Configuration::Context;

  std::shared_ptr<const Configuration> configuration() const;
  std::shared_ptr<const platform::view::WidgetConfiguration> body() const override { return configuration(); }

  static platform::view::View lockScreenContent(const Context& context);
  static platform::view::DynamicIsland dynamicIslandContent(const Context& context);
};

}  // namespace tickerlet

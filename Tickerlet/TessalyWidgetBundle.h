#pragma once
#include "platform/view/WidgetBundle.h"

namespace tickerlet {

// The extension's principal: exactly one widget, TessalyWidgetLiveActivity.
class TessalyWidgetBundle final : public platform::view::WidgetBundle {
public:
  std::vector<std::shared_ptr<const platform::view::Widget>> body() const override;
};

}  // namespace tickerlet

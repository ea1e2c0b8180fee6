/*
 * The bundle's body returns a fresh list holding a single live-activity widget on each call.
 */
#include "Tickerlet/TessalyWidgetBundle.h"

#include "Tickerlet/TessalyWidgetLiveActivity.h"

namespace tickerlet {

std::vector<std::shared_ptr<const platform::view::Widget>> TessalyWidgetBundle::body() const {
  return {std::make_shared<const TessalyWidgetLiveActivity>()};
}

}  // namespace tickerlet

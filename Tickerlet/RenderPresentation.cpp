/*
 * Renders one presentation in process. It pins the render clock to the given time, fetches the
 * live-activity configuration from the widget bundle and presents the encoded state through it, so
 * the state is coded and decoded as it is in the extension.
 */
#include "Tickerlet/RenderPresentation.h"

#include <stdexcept>

#include "Tickerlet/RenderClock.h"
#include "Tickerlet/TessalyWidgetBundle.h"

namespace tickerlet {

using namespace platform::view;

ActivityPresentation presentActivity(const liveactivity::WidgetAttributes::ContentState& state, Staleness staleness,
                                     ActivitySurface surface, std::int64_t nowMs) {
  // This must outlive the present call so that every countdown in this render sees nowMs; its
  // destructor restores the previous time.
  const ScopedRenderTime renderTime(nowMs);
  auto configuration = TessalyWidgetBundle{}.configuration(liveactivity::WidgetAttributes::kTypeName);
  if (!configuration) throw std::logic_error("the bundle has no liveactivity::WidgetAttributes configuration");
  auto presentation = configuration->present(surface, state.encode(), staleness == Staleness::Stale);
  if (!presentation) throw std::logic_error("a content state did not survive its own coding");
  return std::move(*presentation);
}

platform::Json renderPresentation(const liveactivity::WidgetAttributes::ContentState& state, Staleness staleness,
                                  ActivitySurface surface, std::int64_t nowMs) {
  return toJson(presentActivity(state, staleness, surface, nowMs));
}

}  // namespace tickerlet

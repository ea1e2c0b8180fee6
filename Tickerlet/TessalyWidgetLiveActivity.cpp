/*
 * Defines the live-activity widget, whose configuration points at two content builders: one for
 * the lock screen and one for the island. Each builder decodes the context's state, picks the
 * presentation kind from that state and the stale flag, and delegates to the matching builders.
 */
#include "Tickerlet/TessalyWidgetLiveActivity.h"

#include "Tickerlet/ActivityStateDecoding.h"
#include "Tickerlet/DynamicIslandLogo.h"
#include "Tickerlet/PresentationChoice.h"

namespace tickerlet {

using namespace platform::view;

std::shared_ptr<const TessalyWidgetLiveActivity::Configuration> TessalyWidgetLiveActivity::configuration() const {
  return std::make_shared<const Configuration>(&lockScreenContent, &dynamicIslandContent);
}

View TessalyWidgetLiveActivity::lockScreenContent(const Context& context) {
  const ActivityState data = decodeActivityState(context.state.data);
  return lockScreenPresentation(data, choosePresentation(data, context.isStale));
}

DynamicIsland TessalyWidgetLiveActivity::dynamicIslandContent(const Context& context) {
  // Decoded once for the whole island; each region is built from its own copy.
  const ActivityState data = decodeActivityState(context.state.data);
  const PresentationKind kind = choosePresentation(data, context.isStale);
  DynamicIsland island;
  // The expanded content fills a single bottom region at priority 0.
  island.expanded.push_back(DynamicIslandExpandedRegion{.position = DynamicIslandExpandedRegionPosition::Bottom,
                                                        .priority = 0,
                                                        .content = expandedPresentation(data, kind)});
  // The compact leading and minimal regions always show the logo; only the trailing region follows
  // the kind.
  island.compactLeading = DynamicIslandLogo{}.body();
  island.compactTrailing = compactTrailingPresentation(data, kind);
  island.minimal = DynamicIslandLogo{}.body();
  // The 24-point content margins in expanded mode frame the expanded views, which draw no
  // background of their own.
  return std::move(island)
      .keylineTint(Color::standardRed())
      .contentMargins(EdgeSet::all(), 24, DynamicIslandMode::Expanded);
}

}  // namespace tickerlet

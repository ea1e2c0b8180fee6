#pragma once
// The Dynamic Island presentation of a live activity: expanded regions (each
// with a position and a priority), the compact leading and trailing regions,
// the minimal region, a keyline tint and content margins per mode. A plain
// value built by the extension and read by the system.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/view/View.h"

namespace platform::view {

enum class DynamicIslandExpandedRegionPosition { Leading, Trailing, Center, Bottom };
enum class DynamicIslandMode { Expanded, Compact, Minimal };

struct DynamicIslandExpandedRegion {
  DynamicIslandExpandedRegionPosition position = DynamicIslandExpandedRegionPosition::Center;
  double priority = 0;
  View content;
  friend bool operator==(const DynamicIslandExpandedRegion&, const DynamicIslandExpandedRegion&) = default;
};

struct DynamicIslandContentMargins {
  DynamicIslandMode mode = DynamicIslandMode::Expanded;
  EdgeSet edges;
  double length = 0;
  friend bool operator==(const DynamicIslandContentMargins&, const DynamicIslandContentMargins&) = default;
};

struct DynamicIsland {
  std::vector<DynamicIslandExpandedRegion> expanded;
  View compactLeading;
  View compactTrailing;
  View minimal;
  std::optional<Color> keylineTintColor;
  std::vector<DynamicIslandContentMargins> margins;

  DynamicIsland keylineTint(Color color) &&;
  DynamicIsland contentMargins(EdgeSet edges, double length, DynamicIslandMode mode) &&;

  // The margins set for a mode and edge (the last one set wins), if any.
  std::optional<double> contentMargin(DynamicIslandMode mode, Edge edge) const;
  const DynamicIslandExpandedRegion* expandedRegion(DynamicIslandExpandedRegionPosition position) const;

  friend bool operator==(const DynamicIsland&, const DynamicIsland&) = default;
};

const char* name(DynamicIslandExpandedRegionPosition value);
const char* name(DynamicIslandMode value);

Json toJson(const DynamicIsland& island);
std::string dumpText(const DynamicIsland& island);

}  // namespace platform::view

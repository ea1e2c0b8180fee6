/*
 * Builds, queries and serialises DynamicIsland values. The two rvalue-qualified builders change
 * the island and move it out, so calls chain on a temporary, and margins accumulate rather than
 * replace. Queries scan the stored vectors in order. toJson and dumpText walk the same fields,
 * using the shared view serialisation for nested views, colours, edges and lengths.
 */
#include "platform/view/DynamicIsland.h"

#include <sstream>
#include <utility>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/Json.h"
#include "platform/view/ViewSerialization.h"

namespace platform::view {

DynamicIsland DynamicIsland::keylineTint(Color color) && {
  keylineTintColor = std::move(color);
  return std::move(*this);
}

DynamicIsland DynamicIsland::contentMargins(EdgeSet edges, double length, DynamicIslandMode mode) && {
  // Appended, never merged: setting the same mode and edge twice keeps both rows, and
  // contentMargin decides between them.
  margins.push_back(DynamicIslandContentMargins{mode, edges, length});
  return std::move(*this);
}

// Scans every row and keeps the last match, so later calls win. For example, {Expanded, all, 8}
// then {Expanded, horizontal, 12} give 12 for the leading edge and 8 for the top edge. No matching
// row gives no value.
std::optional<double> DynamicIsland::contentMargin(DynamicIslandMode mode, Edge edge) const {
  std::optional<double> found;
  for (const auto& m : margins) {
    if (m.mode == mode && m.edges.contains(edge)) found = m.length;
  }
  return found;
}

// Returns the first region at that position, or null when there is none. The pointer aims into
// expanded and is invalidated if that vector changes.
const DynamicIslandExpandedRegion* DynamicIsland::expandedRegion(DynamicIslandExpandedRegionPosition position) const {
  for (const auto& region : expanded) {
    if (region.position == position) return &region;
  }
  return nullptr;
}

const char* name(DynamicIslandExpandedRegionPosition value) {
  switch (value) {
    case DynamicIslandExpandedRegionPosition::Leading: return "leading";
    case DynamicIslandExpandedRegionPosition::Trailing: return "trailing";
    case DynamicIslandExpandedRegionPosition::Center: return "center";
    case DynamicIslandExpandedRegionPosition::Bottom: return "bottom";
  }
  VERIFY_NOT_REACHED(value);
}

const char* name(DynamicIslandMode value) {
  switch (value) {
    case DynamicIslandMode::Expanded: return "expanded";
    case DynamicIslandMode::Compact: return "compact";
    case DynamicIslandMode::Minimal: return "minimal";
  }
  VERIFY_NOT_REACHED(value);
}

Json toJson(const DynamicIsland& island) {
  Json expanded = Json::array();
  for (const auto& region : island.expanded) {
    expanded.push_back(Json{{"position", name(region.position)},
                            {"priority", lengthJson(region.priority)},
                            {"content", toJson(region.content)}});
  }
  Json margins = Json::array();
  for (const auto& m : island.margins) {
    margins.push_back(Json{{"mode", name(m.mode)}, {"edges", toJson(m.edges)}, {"length", lengthJson(m.length)}});
  }
  Json json{{"expanded", expanded},
            {"compactLeading", toJson(island.compactLeading)},
            {"compactTrailing", toJson(island.compactTrailing)},
            {"minimal", toJson(island.minimal)},
            {"contentMargins", margins}};
  // The key is always written, as null when no tint is set.
  json["keylineTint"] = island.keylineTintColor ? toJson(*island.keylineTintColor) : Json(nullptr);
  return json;
}

std::string dumpText(const DynamicIsland& island) {
  std::ostringstream out;
  out << "DynamicIsland\n";
  if (island.keylineTintColor) out << "  .keylineTint(" << describe(*island.keylineTintColor) << ")\n";
  for (const auto& m : island.margins) {
    out << "  .contentMargins(" << describe(m.edges) << ", " << describeLength(m.length) << ", for: " << name(m.mode) << ")\n";
  }
  for (const auto& region : island.expanded) {
    out << "  expanded(" << name(region.position) << ", priority: " << describeLength(region.priority) << ")\n"
        << dumpText(region.content, 4);
  }
  out << "  compactLeading\n" << dumpText(island.compactLeading, 4);
  out << "  compactTrailing\n" << dumpText(island.compactTrailing, 4);
  out << "  minimal\n" << dumpText(island.minimal, 4);
  return out.str();
}

}  // namespace platform::view

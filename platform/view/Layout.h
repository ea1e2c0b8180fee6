/*
 * Declares the plain layout values of the view tree and EdgeSet, a small set of edges. Each Edge
 * enumerator is its own bit, so sets combine with bitwise or and membership is a bit test.
 * kAllEdges lists the four edges for walking a set one edge at a time. The name functions in
 * Layout.cpp give each enumerator its string.
 */
#pragma once
// Layout values of the view tree: alignments, edges, insets, content modes.
// Plain values with no behaviour; the system that draws the tree gives them
// meaning. Lengths are points; kInfinity stands for an unbounded length.
#include <cstdint>
#include <limits>

namespace platform::view {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class HorizontalAlignment { Leading, Center, Trailing };
enum class VerticalAlignment { Top, Center, Bottom };
enum class Alignment { Center, Leading, Trailing, Top, Bottom, TopLeading, TopTrailing, BottomLeading, BottomTrailing };
enum class TextAlignment { Leading, Center, Trailing };
enum class ContentMode { Fit, Fill };
enum class ResizingMode { Tile, Stretch };
enum class RoundedCornerStyle { Circular, Continuous };
enum class UnitPoint { Top, Bottom, Leading, Trailing, Center };

// Powers of two, so each edge owns one bit. Top, Leading, Bottom and Trailing together are 1+2+4+8
// = 15, the 0xF that all() and isAll() use.
enum class Edge : std::uint8_t { Top = 1, Leading = 2, Bottom = 4, Trailing = 8 };

class EdgeSet {
public:
  constexpr EdgeSet() = default;
  // Implicit, so an Edge converts to a set of one wherever an EdgeSet is expected, as in the |
  // calls of horizontal() and vertical().
  constexpr EdgeSet(Edge edge) : bits_(static_cast<std::uint8_t>(edge)) {}  // NOLINT: an edge is a set of one
  static constexpr EdgeSet all() { return EdgeSet(0xF); }
  static constexpr EdgeSet horizontal() { return EdgeSet(Edge::Leading) | Edge::Trailing; }
  static constexpr EdgeSet vertical() { return EdgeSet(Edge::Top) | Edge::Bottom; }

  constexpr bool contains(Edge edge) const { return (bits_ & static_cast<std::uint8_t>(edge)) != 0; }
  constexpr bool isAll() const { return bits_ == 0xF; }
  constexpr bool isEmpty() const { return bits_ == 0; }
  friend constexpr EdgeSet operator|(EdgeSet a, EdgeSet b) { return EdgeSet(static_cast<std::uint8_t>(a.bits_ | b.bits_)); }
  friend constexpr bool operator==(EdgeSet, EdgeSet) = default;

private:
  // Private, so outside code builds sets only from edges and cannot set bits beyond the four edge
  // bits.
  explicit constexpr EdgeSet(std::uint8_t bits) : bits_(bits) {}
  std::uint8_t bits_ = 0;
};

inline constexpr Edge kAllEdges[] = {Edge::Top, Edge::Leading, Edge::Bottom, Edge::Trailing};

struct EdgeInsets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

const char* name(HorizontalAlignment value);
const char* name(VerticalAlignment value);
const char* name(Alignment value);
const char* name(TextAlignment value);
const char* name(ContentMode value);
const char* name(ResizingMode value);
const char* name(RoundedCornerStyle value);
const char* name(UnitPoint value);
const char* name(Edge value);

}  // namespace platform::view

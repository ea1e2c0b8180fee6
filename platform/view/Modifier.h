#pragma once
// The modifiers a view can carry, kept in the order they were applied (the
// order matters: a padding before a frame is not a padding after it).
#include <optional>
#include <variant>
#include <vector>

#include "platform/view/Color.h"
#include "platform/view/Font.h"
#include "platform/view/Layout.h"

namespace platform::view {

struct FontModifier {
  Font font;
  friend bool operator==(const FontModifier&, const FontModifier&) = default;
};

struct MonospacedDigit {
  friend bool operator==(const MonospacedDigit&, const MonospacedDigit&) = default;
};

struct ForegroundColor {
  Color color;
  friend bool operator==(const ForegroundColor&, const ForegroundColor&) = default;
};

// Padding on the edges that have a value; negative values pull the view out.
struct Padding {
  std::optional<double> top;
  std::optional<double> leading;
  std::optional<double> bottom;
  std::optional<double> trailing;

  std::optional<double> on(Edge edge) const;
  friend bool operator==(const Padding&, const Padding&) = default;
};

// A fixed frame: the given dimensions exactly, the others left to the content.
struct Frame {
  std::optional<double> width;
  std::optional<double> height;
  Alignment alignment = Alignment::Center;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// A flexible frame: bounds that are not given do not constrain.
struct FlexibleFrame {
  std::optional<double> minWidth;
  std::optional<double> idealWidth;
  std::optional<double> maxWidth;
  std::optional<double> minHeight;
  std::optional<double> idealHeight;
  std::optional<double> maxHeight;
  Alignment alignment = Alignment::Center;

  // Built up bound by bound: FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity)
  static FlexibleFrame aligned(Alignment alignment);
  FlexibleFrame withMinWidth(double length) const;
  FlexibleFrame withMaxWidth(double length) const;
  FlexibleFrame withMinHeight(double length) const;
  FlexibleFrame withMaxHeight(double length) const;

  friend bool operator==(const FlexibleFrame&, const FlexibleFrame&) = default;
};

struct LinearGradient {
  std::vector<Color> colors;
  UnitPoint startPoint = UnitPoint::Top;
  UnitPoint endPoint = UnitPoint::Bottom;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using ShapeStyle = std::variant<Color, LinearGradient>;

struct Background {
  ShapeStyle style;
  std::optional<EdgeSet> ignoresSafeAreaEdges;  // none: the background stays inside the safe area
  friend bool operator==(const Background&, const Background&) = default;
};

struct RoundedRectangle {
  double cornerRadius = 0;
  RoundedCornerStyle style = RoundedCornerStyle::Circular;
  friend bool operator==(const RoundedRectangle&, const RoundedRectangle&) = default;
};

struct ClipShape {
  RoundedRectangle shape;
  friend bool operator==(const ClipShape&, const ClipShape&) = default;
};

struct LineLimit {
  std::optional<int> lines;
  friend bool operator==(const LineLimit&, const LineLimit&) = default;
};

struct MultilineTextAlignment {
  TextAlignment alignment = TextAlignment::Leading;
  friend bool operator==(const MultilineTextAlignment&, const MultilineTextAlignment&) = default;
};

struct Resizable {
  EdgeInsets capInsets;
  ResizingMode mode = ResizingMode::Stretch;
  friend bool operator==(const Resizable&, const Resizable&) = default;
};

struct AspectRatio {
  std::optional<double> ratio;  // none: the content's own ratio
  ContentMode contentMode = ContentMode::Fit;
  friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};

using Modifier = std::variant<FontModifier, MonospacedDigit, ForegroundColor, Padding, Frame, FlexibleFrame, Background,
                              ClipShape, LineLimit, MultilineTextAlignment, Resizable, AspectRatio>;

}  // namespace platform::view

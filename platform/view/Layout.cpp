/*
 * Maps each layout enumerator to its lower-camel-case name. The switches cover every enumerator
 * and fall through to VERIFY_NOT_REACHED only for a value outside the enumeration. The two-valued
 * enums use a single comparison instead.
 */
#include "platform/view/Layout.h"

#include "platform/dispatch/Fatal.h"

namespace platform::view {

const char* name(HorizontalAlignment value) {
  switch (value) {
    case HorizontalAlignment::Leading: return "leading";
    case HorizontalAlignment::Center: return "center";
    case HorizontalAlignment::Trailing: return "trailing";
  }
  VERIFY_NOT_REACHED(value);
}

const char* name(VerticalAlignment value) {
  switch (value) {
    case VerticalAlignment::Top: return "top";
    case VerticalAlignment::Center: return "center";
    case VerticalAlignment::Bottom: return "bottom";
  }
  VERIFY_NOT_REACHED(value);
}

// Combined alignments keep the vertical part first, as in "topLeading".
const char* name(Alignment value) {
  switch (value) {
    case Alignment::Center: return "center";
    case Alignment::Leading: return "leading";
    case Alignment::Trailing: return "trailing";
    case Alignment::Top: return "top";
    case Alignment::Bottom: return "bottom";
    case Alignment::TopLeading: return "topLeading";
    case Alignment::TopTrailing: return "topTrailing";
    case Alignment::BottomLeading: return "bottomLeading";
    case Alignment::BottomTrailing: return "bottomTrailing";
  }
  VERIFY_NOT_REACHED(value);
}

const char* name(TextAlignment value) {
  switch (value) {
    case TextAlignment::Leading: return "leading";
    case TextAlignment::Center: return "center";
    case TextAlignment::Trailing: return "trailing";
  }
  VERIFY_NOT_REACHED(value);
}

// With one comparison, any value other than the tested one gets the second name, including an
// out-of-range cast. For example, ContentMode gives "fill" for everything that is not Fit.
const char* name(ContentMode value) { return value == ContentMode::Fit ? "fit" : "fill"; }
const char* name(ResizingMode value) { return value == ResizingMode::Tile ? "tile" : "stretch"; }
const char* name(RoundedCornerStyle value) { return value == RoundedCornerStyle::Circular ? "circular" : "continuous"; }

const char* name(UnitPoint value) {
  switch (value) {
    case UnitPoint::Top: return "top";
    case UnitPoint::Bottom: return "bottom";
    case UnitPoint::Leading: return "leading";
    case UnitPoint::Trailing: return "trailing";
    case UnitPoint::Center: return "center";
  }
  VERIFY_NOT_REACHED(value);
}

// Edge's enumerators are bit flags (1, 2, 4, 8) but only single edges have a case. A combined
// value cast to Edge reaches VERIFY_NOT_REACHED.
const char* name(Edge value) {
  switch (value) {
    case Edge::Top: return "top";
    case Edge::Leading: return "leading";
    case Edge::Bottom: return "bottom";
    case Edge::Trailing: return "trailing";
  }
  VERIFY_NOT_REACHED(value);
}

}  // namespace platform::view

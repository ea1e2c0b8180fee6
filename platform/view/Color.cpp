/*
 * Builds colours by value. sRGB colours have no standard name, the standard red carries both its
 * name and components, and withOpacity scales the opacity of a copy.
 */
#include "platform/view/Color.h"

namespace platform::view {

Color Color::sRGB(double red, double green, double blue, double opacity) {
  return Color{.standardName = {}, .red = red, .green = green, .blue = blue, .opacity = opacity};
}

Color Color::standardRed() {
  return Color{.standardName = "red", .red = 1.0, .green = 59.0 / 255.0, .blue = 48.0 / 255.0, .opacity = 1};
}

Color Color::withOpacity(double factor) const {
  Color copy = *this;
  copy.opacity *= factor;
  return copy;
}

}  // namespace platform::view

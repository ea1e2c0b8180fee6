#pragma once
// Colours of the view tree. A colour is either sRGB components (0...1) with
// an opacity, or one of the platform's standard colours by name ("red"),
// which the system resolves when it draws. Plain values.
#include <string>

namespace platform::view {

struct Color {
  std::string standardName;  // empty for plain sRGB colours
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  static Color sRGB(double red, double green, double blue, double opacity = 1);
  // The platform's standard red (as used for keyline tints and alerts).
  static Color standardRed();

  // Multiplies the opacity, as the platform's opacity modifier on a colour does.
  Color withOpacity(double factor) const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform::view

#pragma once
// A colour as UIKit holds it: red, green, blue and alpha in 0...1. A plain
// value.
namespace platform {

struct ColorRGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const ColorRGBA&) const = default;
};

}  // namespace platform

#pragma once
// Fonts of the view tree: the system font at a size, with an optional weight
// (none means the platform's default weight) and a design.
#include <optional>

namespace platform::view {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
enum class FontDesign { Default, Serif, Rounded, Monospaced };

struct Font {
  double size = 17;
  std::optional<FontWeight> weight;
  FontDesign design = FontDesign::Default;

  static Font system(double size, std::optional<FontWeight> weight = std::nullopt,
                     FontDesign design = FontDesign::Default) {
    return Font{size, weight, design};
  }
  friend bool operator==(const Font&, const Font&) = default;
};

const char* name(FontWeight value);
const char* name(FontDesign value);

}  // namespace platform::view

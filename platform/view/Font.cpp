#include "platform/view/Font.h"

namespace platform::view {

const char* name(FontWeight value) {
  switch (value) {
    case FontWeight::UltraLight: return "ultraLight";
    case FontWeight::Thin: return "thin";
    case FontWeight::Light: return "light";
    case FontWeight::Regular: return "regular";
    case FontWeight::Medium: return "medium";
    case FontWeight::Semibold: return "semibold";
    case FontWeight::Bold: return "bold";
    case FontWeight::Heavy: return "heavy";
    case FontWeight::Black: return "black";
  }
  return "?";
}

const char* name(FontDesign value) {
  switch (value) {
    case FontDesign::Default: return "default";
    case FontDesign::Serif: return "serif";
    case FontDesign::Rounded: return "rounded";
    case FontDesign::Monospaced: return "monospaced";
  }
  return "?";
}

}  // namespace platform::view

/*
 * Gives each font weight and design its lower-camel-case name. Every enumerator has a case, so
 * VERIFY_NOT_REACHED gets the value only when it lies outside the enumeration, such as a cast
 * integer.
 */
#include "platform/view/Font.h"

#include "platform/dispatch/Fatal.h"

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
  VERIFY_NOT_REACHED(value);
}

const char* name(FontDesign value) {
  switch (value) {
    case FontDesign::Default: return "default";
    case FontDesign::Serif: return "serif";
    case FontDesign::Rounded: return "rounded";
    case FontDesign::Monospaced: return "monospaced";
  }
  VERIFY_NOT_REACHED(value);
}

}  // namespace platform::view

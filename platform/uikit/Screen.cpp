#include "platform/uikit/Screen.h"

namespace platform {

Screen& Screen::main() {
  static Screen* screen = new Screen;
  return *screen;
}

Rect Screen::bounds() const {
  std::lock_guard lock(mutex_);
  return bounds_;
}
double Screen::brightness() const {
  std::lock_guard lock(mutex_);
  return brightness_;
}
void Screen::setBounds(Rect bounds) {
  std::lock_guard lock(mutex_);
  bounds_ = bounds;
}
void Screen::setBrightness(double brightness) {
  std::lock_guard lock(mutex_);
  brightness_ = brightness;
}

}  // namespace platform

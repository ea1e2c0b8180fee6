/*
 * Holds the single main screen's bounds and brightness, each accessed under its mutex.
 */
#include "platform/uikit/Screen.h"

namespace platform {

Screen& Screen::main() {
  // Allocated once and never deleted, so it stays usable during static destruction.
  static Screen* screen = new Screen;
  return *screen;
}

Rect Screen::bounds() const {
  MutexLock lock(mutex_);
  return bounds_;
}
double Screen::brightness() const {
  MutexLock lock(mutex_);
  return brightness_;
}
void Screen::setBounds(Rect bounds) {
  MutexLock lock(mutex_);
  bounds_ = bounds;
}
void Screen::setBrightness(double brightness) {
  MutexLock lock(mutex_);
  brightness_ = brightness;
}

}  // namespace platform

#pragma once
// The main screen: its bounds in points and its brightness. Brightness is
// whatever the system reports, which may lie outside 0...1. Safe from any
// thread.
#include <mutex>

#include "platform/locking/Mutex.h"

namespace platform {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

class Screen {
public:
  static Screen& main();

  Rect bounds() const;
  double brightness() const;
  void setBounds(Rect bounds);
  void setBrightness(double brightness);

private:
  Screen() = default;
  mutable Mutex mutex_;
  Rect bounds_ GUARDED_BY(mutex_){0, 0, 393, 852};
  double brightness_ GUARDED_BY(mutex_) = 0.5;
};

}  // namespace platform

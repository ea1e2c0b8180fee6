#pragma once
// UIKit's gesture recognisers, as far as navigation needs them: each has an
// enabled flag and a kind. Kinds form UIKit's hierarchy: a screen-edge pan
// is a pan, so "is a pan recogniser" is a dynamic_cast to
// PanGestureRecognizer. A view lists the recognisers attached to it (see
// View). Shared-owned. Main thread only, like UIKit; no locks.
#include <memory>
#include <string>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/runtime/RuntimeObject.h"

namespace platform {

class GestureRecognizer : public RuntimeObject {
public:
  MAIN_THREAD_ONLY bool isEnabled() const { CHECK_ON_MAIN_THREAD(); return enabled_; }
  MAIN_THREAD_ONLY void setEnabled(bool enabled) { CHECK_ON_MAIN_THREAD(); enabled_ = enabled; }
  // "tap", "pan", "screenEdgePan", "longPress", "pinch", "swipe".
  virtual std::string kind() const = 0;

private:
  bool enabled_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "tap"; }
};

class PanGestureRecognizer : public GestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "pan"; }
};

class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "screenEdgePan"; }
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "longPress"; }
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "pinch"; }
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
  MAIN_THREAD_ONLY std::string kind() const override { CHECK_ON_MAIN_THREAD(); return "swipe"; }
};

// The recogniser of `kind` (one of the names above); none for another name.
MAIN_THREAD_ONLY std::shared_ptr<GestureRecognizer> makeGestureRecognizer(const std::string& kind);

}  // namespace platform

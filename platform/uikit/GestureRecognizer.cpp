/*
 * Maps a kind name to a new recogniser of the matching class, so a returned recogniser's kind()
 * equals the name it was made from.
 */
#include "platform/uikit/GestureRecognizer.h"

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

std::shared_ptr<GestureRecognizer> makeGestureRecognizer(const std::string& kind) {
  CHECK_ON_MAIN_THREAD();
  if (kind == "tap") return std::make_shared<TapGestureRecognizer>();
  if (kind == "pan") return std::make_shared<PanGestureRecognizer>();
  if (kind == "screenEdgePan") return std::make_shared<ScreenEdgePanGestureRecognizer>();
  if (kind == "longPress") return std::make_shared<LongPressGestureRecognizer>();
  if (kind == "pinch") return std::make_shared<PinchGestureRecognizer>();
  if (kind == "swipe") return std::make_shared<SwipeGestureRecognizer>();
  // Unknown or differently cased names answer null, so callers must check the result.
  return nullptr;
}

}  // namespace platform

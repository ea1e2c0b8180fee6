#pragma once
// A UIKit view: frame in its superview's coordinates, bounds (origin zero,
// the frame's size), hidden flag, optional background colour (none is
// UIKit's default, clear) and ordered subviews. Views are shared-owned; a
// superview owns its subviews and each subview holds its superview weakly.
// A view owns the gesture recognisers attached to it, in attachment order.
// Main thread only, like UIKit; no locks.
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/ColorRGBA.h"
#include "platform/runtime/RuntimeObject.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Screen.h"

namespace platform {

class Layer;

class View : public RuntimeObject, public std::enable_shared_from_this<View> {
public:
  explicit View(Rect frame = {}) : frame_(frame) {}
  MAIN_THREAD_ONLY static std::shared_ptr<View> make(Rect frame = {}) { CHECK_ON_MAIN_THREAD(); return std::make_shared<View>(frame); }

  MAIN_THREAD_ONLY Rect frame() const { CHECK_ON_MAIN_THREAD(); return frame_; }
  MAIN_THREAD_ONLY void setFrame(Rect frame) { CHECK_ON_MAIN_THREAD(); frame_ = frame; }
  MAIN_THREAD_ONLY Rect bounds() const { CHECK_ON_MAIN_THREAD(); return {0, 0, frame_.width, frame_.height}; }

  MAIN_THREAD_ONLY bool isHidden() const { CHECK_ON_MAIN_THREAD(); return hidden_; }
  MAIN_THREAD_ONLY void setHidden(bool hidden) { CHECK_ON_MAIN_THREAD(); hidden_ = hidden; }

  MAIN_THREAD_ONLY const std::optional<ColorRGBA>& backgroundColor() const { CHECK_ON_MAIN_THREAD(); return backgroundColor_; }
  MAIN_THREAD_ONLY void setBackgroundColor(std::optional<ColorRGBA> color) { CHECK_ON_MAIN_THREAD(); backgroundColor_ = color; }

  MAIN_THREAD_ONLY const std::vector<std::shared_ptr<View>>& subviews() const { CHECK_ON_MAIN_THREAD(); return subviews_; }
  MAIN_THREAD_ONLY std::shared_ptr<View> superview() const { CHECK_ON_MAIN_THREAD(); return superview_.lock(); }
  // Moves `view` from its old superview (if any) to the end of this one's.
  MAIN_THREAD_ONLY void addSubview(const std::shared_ptr<View>& view);
  MAIN_THREAD_ONLY void removeFromSuperview();

  // The view's layer (Layer.h), for rendering.
  MAIN_THREAD_ONLY Layer layer() const;
  // This view's own recognisers (not its subviews'); adding one twice keeps one entry.
  MAIN_THREAD_ONLY const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    CHECK_ON_MAIN_THREAD();
    return gestureRecognizers_;
  }
  MAIN_THREAD_ONLY void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  MAIN_THREAD_ONLY void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);

private:
  Rect frame_;
  bool hidden_ = false;
  std::optional<ColorRGBA> backgroundColor_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

}  // namespace platform

/*
 * Maintains the view tree and each view's recognisers. addSubview detaches a view from its old
 * parent before adopting it, so a view sits in at most one subview list.
 */
#include "platform/uikit/View.h"

#include <algorithm>

#include "platform/dispatch/ThreadChecker.h"

namespace platform {

void View::addSubview(const std::shared_ptr<View>& view) {
  CHECK_ON_MAIN_THREAD();
  // A null view or the view itself is ignored.
  if (!view || view.get() == this) return;
  auto keep = view;  // removeFromSuperview may drop the last owner
  keep->removeFromSuperview();
  keep->superview_ = weak_from_this();
  subviews_.push_back(std::move(keep));
}

void View::removeFromSuperview() {
  CHECK_ON_MAIN_THREAD();
  auto parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  // Matched by identity. The superview link is cleared first, so a view with no parent just
  // returns.
  std::erase_if(parent->subviews_, [this](const std::shared_ptr<View>& v) { return v.get() == this; });
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  CHECK_ON_MAIN_THREAD();
  if (!recognizer) return;
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end()) return;
  gestureRecognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  CHECK_ON_MAIN_THREAD();
  std::erase(gestureRecognizers_, recognizer);
}

}  // namespace platform

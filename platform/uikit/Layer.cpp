/*
 * Renders a view tree by recursion, drawing each visible subview's layer in a saved graphics state
 * moved to that subview's frame origin.
 */
#include "platform/uikit/Layer.h"

#include "platform/dispatch/ThreadChecker.h"
#include "platform/uikit/View.h"

namespace platform {

Layer View::layer() const { CHECK_ON_MAIN_THREAD(); return Layer(*this); }

void Layer::renderInContext(BitmapContext& context) const {
  CHECK_ON_MAIN_THREAD();
  const Rect bounds = view_.bounds();
  if (const auto& color = view_.backgroundColor()) context.fillRect(bounds.x, bounds.y, bounds.width, bounds.height, *color);
  for (const auto& subview : view_.subviews()) {
    if (subview->isHidden()) continue;
    // The save and restore pair undoes each translation, so siblings start from the parent's
    // transform and the caller's transform is unchanged.
    context.saveGState();
    context.translateCTM(subview->frame().x, subview->frame().y);
    subview->layer().renderInContext(context);
    context.restoreGState();
  }
}

}  // namespace platform

#pragma once
// A view's layer, as rendering sees it: it draws the view's background colour
// over the view's bounds, then the layers of the view's subviews in subview
// order, each moved to its subview's frame origin; hidden subviews and their
// subtrees are skipped. Nothing is clipped. A Layer is a light handle made by
// View::layer(); it refers to its view and must not outlive it. Main thread
// only, like its view.
#include "platform/coregraphics/BitmapContext.h"
#include "platform/dispatch/ThreadRestriction.h"

namespace platform {

class View;

class Layer {
public:
  explicit Layer(const View& view) : view_(view) {}

  // Draws into the context in its current transform; the context's
  // transform is the same afterwards.
  MAIN_THREAD_ONLY void renderInContext(BitmapContext& context) const;

private:
  const View& view_;
};

}  // namespace platform

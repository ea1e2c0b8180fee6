/*
 * Places the cover, lifted 15 points by negative padding, beside the title and episode column,
 * which is padded 4 at the top.
 */
#include "Tickerlet/DynamicIslandExpandedBookInfoView.h"

namespace tickerlet {

using namespace platform::view;

View DynamicIslandExpandedBookInfoView::body() const {
  return View::hstack(VerticalAlignment::Top, std::nullopt,
                      {bookCover(*this).padding(Edge::Top, -15), titleAndEpisodeColumn(*this, 4)})
      .named("DynamicIslandExpandedBookInfoView");
}

}  // namespace tickerlet

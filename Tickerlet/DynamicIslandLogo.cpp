/*
 * Fits the logo, keeping its aspect, into an 18 by 18 frame with 2 points of bottom padding, for
 * the compact leading and minimal regions.
 */
#include "Tickerlet/DynamicIslandLogo.h"

#include "Tickerlet/TessalyLogo.h"

namespace tickerlet {

using namespace platform::view;

View DynamicIslandLogo::body() const {
  return logoImage()
      .resizable(EdgeInsets{}, ResizingMode::Stretch)
      .aspectRatio(std::nullopt, ContentMode::Fit)
      .frame(18, 18, Alignment::Center)
      .padding(Edge::Bottom, 2)
      .named("DynamicIslandLogo");
}

}  // namespace tickerlet

/*
 * Builds the book-info block. forState copies the cover, title and translation from the state and
 * adds a fixed 13-point episode size, the shared cover frame size and white colours. The free
 * helpers bookCover and titleAndEpisodeColumn each draw one part from a BookInfo, and
 * BookInfoView::body places them side by side.
 */
#include "Tickerlet/BookInfoView.h"

#include "LiveActivityContract/CoverSize.h"
#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownText.h"
#include "Tickerlet/SharedImage.h"

namespace tickerlet {

using namespace platform::view;

BookInfo BookInfo::forState(const ActivityState& data, double titleFontSize) {
  return BookInfo{.coverName = data.series.cover,
                  .seriesName = data.series.title,
                  .translation = data.translation,
                  .titleFontSize = titleFontSize,
                  .episodeFontSize = 13,
                  .coverWidth = liveactivity::kCoverFrameWidth,
                  .coverHeight = liveactivity::kCoverFrameHeight,
                  .titleColor = colorFromHex("#ffffff"),
                  .episodeColor = colorFromHex("#ffffff").withOpacity(0.7)};
}

View bookCover(const BookInfo& info) {
  return SharedImage{info.coverName, info.coverWidth, info.coverHeight, 12}.body();
}

View titleAndEpisodeColumn(const BookInfo& info, double topPadding) {
  // Both lines take the full column width and align to the leading edge, so a short title stays
  // flush beside the cover.
  View title = View::verbatim(info.seriesName)
                   .font(semiboldSystemFont(info.titleFontSize))
                   .foregroundColor(info.titleColor)
                   .padding(Edge::Bottom, 1)
                   .frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity));
  View episode = View::verbatim(info.translation.chapter_id)
                     .font(semiboldSystemFont(info.episodeFontSize))
                     .foregroundColor(info.episodeColor)
                     .frame(FlexibleFrame::aligned(Alignment::Leading).withMaxWidth(kInfinity));
  return View::vstack(HorizontalAlignment::Leading, std::nullopt, {std::move(title), std::move(episode)})
      .padding(Edge::Top, topPadding);
}

View BookInfoView::body() const {
  // The text column starts 10 points below the cover's top edge. The zero minimum width lets the
  // row shrink in a narrow container.
  return View::hstack(VerticalAlignment::Top, std::nullopt, {bookCover(*this), titleAndEpisodeColumn(*this, 10)})
      .frame(FlexibleFrame::aligned(Alignment::Leading).withMinWidth(0).withMaxWidth(kInfinity))
      .named("BookInfoView");
}

}  // namespace tickerlet

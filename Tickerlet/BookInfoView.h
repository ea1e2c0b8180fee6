#pragma once
#include <string>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet {

// What a book-info block shows: cover, series title and episode line.
struct BookInfo {
  std::string coverName;
  std::string seriesName;
  ActivityState::TranslationKeys translation;  // only chapter_id is shown
  double titleFontSize = 0;
  double episodeFontSize = 0;
  double coverWidth = 0;
  double coverHeight = 0;
  platform::view::Color titleColor;
  platform::view::Color episodeColor;

  // The state's cover, title and episode line with the presentations' sizes and colours.
  static BookInfo forState(const ActivityState& data, double titleFontSize);
};

// The lock screen's book info: cover beside title and episode line.
struct BookInfoView : BookInfo {
  platform::view::View body() const;
};

// The cover of a book-info block (corner radius 12).
platform::view::View bookCover(const BookInfo& info);

// The series title over the episode line, both verbatim and semibold.
platform::view::View titleAndEpisodeColumn(const BookInfo& info, double topPadding);

}  // namespace tickerlet

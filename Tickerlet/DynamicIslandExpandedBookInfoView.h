#pragma once
#include "Tickerlet/BookInfoView.h"

namespace tickerlet {

// The island's book info: the lock screen's, with the cover lifted by 15
// points, the column padded 4 (not 10) at the top, and no outer frame.
struct DynamicIslandExpandedBookInfoView : BookInfo {
  platform::view::View body() const;
};

}  // namespace tickerlet

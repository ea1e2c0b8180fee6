#pragma once
// The framework's reading of the activity-state JSON: a summary of the few
// fields it needs to classify, order and check activities (the extension's
// Tickerlet/ActivityState.h reads the whole object to draw it). The reading
// is lenient: a field that is missing, null or of the wrong kind is absent,
// and never fails the whole decode. The framework never writes an activity
// state; it passes the JavaScript layer's text on unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LiveActivityContract/ActivityStateJson.h"

namespace tessaly {

struct ActivityStateSummary {
  struct SeriesEntry {
    std::optional<std::string> title;
    std::optional<std::string> seriesId;
    std::optional<std::int64_t> nextReleaseTs;  // ms since 1970: unlock time of the next chapter
  };

  std::optional<std::string> type;
  std::optional<SeriesEntry> series;
  std::optional<bool> forceUnlocked;
  std::optional<std::int64_t> createdAt;  // ms since 1970
};

// The system-log line of a text that does not decode.
using liveactivity::kActivityStateDecodeFailure;

// No state when the text is not a JSON object; the failure is logged.
std::optional<ActivityStateSummary> decodeActivityState(std::string_view text);

}  // namespace tessaly

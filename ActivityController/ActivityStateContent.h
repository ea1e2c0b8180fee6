#pragma once
// The content that the framework hands the system for an activity-state
// text, and the one road from a text to a new activity: decode, validate,
// request. The text goes to the system unchanged; the stale date is the
// validation's; the relevance score ranks activities by their creation. A
// text that does not decode is logged by the decoder. Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ContentValidation.h"
#include "LiveActivityContract/WidgetAttributes.h"
#include "platform/activitykit/Activity.h"
#include "platform/foundation/Date.h"

namespace tessaly {

using StateContent = platform::ActivityContent<liveactivity::WidgetAttributes>;

// "createdAt" in seconds since 1970; 0 without one.
double relevanceScore(const std::optional<std::int64_t>& createdAt);

// A text checked for showing: its content, or the refusal that goes back to
// JavaScript ("Invalid JSON data" or the validation's message).
struct CheckedStateContent {
  std::optional<StateContent> content;
  std::string refusal;
};
CheckedStateContent checkStateContent(const std::string& text, platform::Date now, RequireSeries requireSeries);

// A new activity that takes push updates, for a text that passes the check.
struct NewActivity {
  std::optional<platform::Activity<liveactivity::WidgetAttributes>> activity;
  std::optional<std::string> refusal;  // the check refused the text: nothing was requested
  std::string errorDescription;        // the system refused the request
};
NewActivity requestNewActivity(const std::string& text, platform::Date now, RequireSeries requireSeries);

}  // namespace tessaly

/*
 * Turns an activity-state text into system content or a refusal, and asks the system for a new
 * activity only when that check passes.
 */
#include "ActivityController/ActivityStateContent.h"

namespace tessaly {

double relevanceScore(const std::optional<std::int64_t>& createdAt) {
  // Milliseconds become seconds: a createdAt of 1700000000500 scores 1700000000.5, so a later
  // creation scores higher.
  return createdAt ? static_cast<double>(*createdAt) / 1000.0 : 0.0;
}

CheckedStateContent checkStateContent(const std::string& text, platform::Date now, RequireSeries requireSeries) {
  const auto state = decodeActivityState(text);
  // Decoding comes first, so a malformed text gets this fixed refusal and never a validation
  // message.
  if (!state) return {std::nullopt, "Invalid JSON data"};
  ContentValidation validation = validateState(*state, now, requireSeries);
  if (!validation.isValid) return {std::nullopt, std::move(validation.message)};
  return {StateContent{liveactivity::WidgetAttributes::ContentState{text}, validation.staleDate, relevanceScore(state->createdAt)},
          {}};
}

NewActivity requestNewActivity(const std::string& text, platform::Date now, RequireSeries requireSeries) {
  auto checked = checkStateContent(text, now, requireSeries);
  // A refusal means nothing was requested; errorDescription stays empty.
  if (!checked.content) return {std::nullopt, std::move(checked.refusal), {}};
  try {
    return {platform::Activity<liveactivity::WidgetAttributes>::request(liveactivity::WidgetAttributes{}, *checked.content,
                                                          platform::PushType::Token),
            std::nullopt, {}};
  } catch (const platform::ActivityKitError& error) {
    // Only an ActivityKit error is caught; its description comes back with neither an activity nor
    // a refusal.
    return {std::nullopt, std::nullopt, error.localizedDescription()};
  }
}

}  // namespace tessaly

/*
 * Turns an ActivityState back into the JSON object that the decoder reads. The series and
 * translation objects are always written, and each optional part is written only when it is set.
 * Each button is built by one helper. Optional keys go through putOptional, so an absent value
 * leaves its key out instead of writing null.
 */
#include "Tickerlet/ActivityState.h"

#include <nlohmann/json.hpp>

#include "LiveActivityContract/ActivityStateJson.h"

namespace tickerlet {
namespace {

using nlohmann::json;

// An empty optional adds no entry at all, which the decoder reads the same way it reads a missing
// or null key.
template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

json encodeButton(const ActivityState::ButtonEntry& button) {
  json object{{"label", button.label}, {"link", button.link}};
  putOptional(object, "finish_label", button.finish_label);
  return object;
}

}  // namespace

// Any type other than rewards maps to "countdown", which covers the enum's two values.
const char* rawValue(ActivityType type) { return type == ActivityType::rewards ? "rewards" : "countdown"; }

std::optional<ActivityType> activityTypeFromRawValue(const std::string& raw) {
  if (raw == "countdown") return ActivityType::countdown;
  if (raw == "rewards") return ActivityType::rewards;
  return std::nullopt;
}

json encodeActivityState(const ActivityState& state) {
  const auto& s = state.series;
  json series{{"title", s.title},
              {liveactivity::kSeriesCoverKey, s.cover},
              {"nextReleaseTs", s.nextReleaseTs},
              {"episodeId", s.episodeId},
              {"seriesId", s.seriesId}};
  putOptional(series, "currentEpisodeId", s.currentEpisodeId);

  const auto& t = state.translation;
  json object{{liveactivity::kSeriesKey, series},
              {"translation",
               {{"chapter_id", t.chapter_id},
                {"next_chapter_in", t.next_chapter_in},
                {"unlocked", t.unlocked},
                {"unlocks_in", t.unlocks_in},
                {"next_chapter", t.next_chapter},
                {"read", t.read}}}};
  // An unset type writes no "type" key, so decoding gives an empty type again and isRewards()
  // stays false.
  if (state.type) object["type"] = rawValue(*state.type);
  if (state.continueButton) object["continueButton"] = encodeButton(*state.continueButton);
  if (state.unlockedButton) object["unlockedButton"] = encodeButton(*state.unlockedButton);
  if (state.startAnotherStoryButton) object["startAnotherStoryButton"] = encodeButton(*state.startAnotherStoryButton);
  if (const auto& r = state.rewardsTranslation) {
    // This starts as an empty object, so a rewards block with no texts still encodes as {} instead
    // of null. The decoder then sees rewardsTranslation as present, with every text empty.
    json rewards = json::object();
    putOptional(rewards, "rewards_chapters", r->rewards_chapters);
    putOptional(rewards, "rewards_wait_time", r->rewards_wait_time);
    putOptional(rewards, "rewards_end", r->rewards_end);
    putOptional(rewards, "rewards_operation_name", r->rewards_operation_name);
    putOptional(rewards, "rewards_remaining", r->rewards_remaining);
    putOptional(rewards, "rewards_time_over", r->rewards_time_over);
    object["rewardsTranslation"] = rewards;
  }
  return object;
}

}  // namespace tickerlet

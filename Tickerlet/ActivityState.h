#pragma once
// The activity state that the extension draws: its complete reading of the
// JSON text carried in the content state's "data". Plain values, copied into
// each view that needs them; nothing is kept between renders.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tickerlet {

enum class ActivityType { countdown, rewards };

// The raw value ("countdown", "rewards").
const char* rawValue(ActivityType type);
// Exact, case-sensitive match of a raw value.
std::optional<ActivityType> activityTypeFromRawValue(const std::string& raw);

struct ActivityState {
  struct SeriesEntry {
    std::string title;
    std::string cover;  // file name at the root of the app-group container
    std::int64_t nextReleaseTs = 0;  // ms since 1970
    std::int64_t episodeId = 1;
    std::string seriesId;
    std::optional<std::int64_t> currentEpisodeId;
    friend bool operator==(const SeriesEntry&, const SeriesEntry&) = default;
  };

  struct ButtonEntry {
    std::optional<std::string> finish_label;
    std::string label;
    std::string link;
    friend bool operator==(const ButtonEntry&, const ButtonEntry&) = default;
  };

  struct TranslationKeys {
    std::string chapter_id;
    std::string next_chapter_in;
    std::string unlocked = "Unlocked";
    std::string unlocks_in = "Unlocks in";
    std::string next_chapter;
    std::string read;
    friend bool operator==(const TranslationKeys&, const TranslationKeys&) = default;
  };

  struct RewardsTranslationKeys {
    std::optional<std::string> rewards_chapters;
    std::optional<std::string> rewards_wait_time;
    std::optional<std::string> rewards_end;
    std::optional<std::string> rewards_operation_name;
    std::optional<std::string> rewards_remaining;
    std::optional<std::string> rewards_time_over;
    friend bool operator==(const RewardsTranslationKeys&, const RewardsTranslationKeys&) = default;
  };

  std::optional<ActivityType> type;
  SeriesEntry series;
  std::optional<ButtonEntry> continueButton;
  std::optional<ButtonEntry> unlockedButton;
  std::optional<ButtonEntry> startAnotherStoryButton;
  TranslationKeys translation;
  std::optional<RewardsTranslationKeys> rewardsTranslation;

  bool isRewards() const { return type == ActivityType::rewards; }

  friend bool operator==(const ActivityState&, const ActivityState&) = default;
};

// The same keys as the reading; optional fields only when present.
nlohmann::json encodeActivityState(const ActivityState& state);

}  // namespace tickerlet

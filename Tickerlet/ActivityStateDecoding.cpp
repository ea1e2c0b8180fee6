/*
 * Decodes the activity-state JSON text into an ActivityState. The whole text is rejected if a
 * required key is missing or null, a value has the wrong JSON type, an integer is fractional or
 * outside int64, or "type" is an unknown raw value. Each small reader throws DecodeFailure at the
 * first mismatch. readState walks the tree from the top through these readers. decodeActivityState
 * catches the throw and falls back to the default state with one log line. Keys the readers do not
 * ask for are ignored.
 */
#include "Tickerlet/ActivityStateDecoding.h"

#include <limits>

#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"

namespace tickerlet {
namespace {

using platform::Json;

// Thrown inside the reader only; decodeActivityState turns it into the default.
struct DecodeFailure {};

// Each nested reader calls this first, so a non-object where an object is expected fails the whole
// decode.
const Json& object(const Json& value) {
  if (!value.is_object()) throw DecodeFailure{};
  return value;
}

// A present, non-null value, or null when the key is missing or null.
const Json* present(const Json& container, const char* key) {
  auto it = container.find(key);
  // A key whose value is JSON null counts as absent: an optional field becomes nullopt, and a
  // required one fails.
  if (it == container.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& required(const Json& container, const char* key) {
  const Json* value = present(container, key);
  if (value == nullptr) throw DecodeFailure{};
  return *value;
}

std::string asString(const Json& value) {
  if (!value.is_string()) throw DecodeFailure{};
  return value.get<std::string>();
}

// A number with an integral value in the signed 64-bit range. The text is
// read with exact integers, so every number whose written value is such an
// integer (1.0 and 1e3 too) arrives as one; a double left over is a
// fraction or out of range, however close to an integer it rounds.
std::int64_t asInt64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // An unsigned value above 2^63−1, such as 9223372036854775808, is rejected instead of wrapping
    // to a negative number.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw DecodeFailure{};
    return static_cast<std::int64_t>(u);
  }
  // Signed integers return here; any double reaches the throw below.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  throw DecodeFailure{};
}

std::string requiredString(const Json& container, const char* key) { return asString(required(container, key)); }

std::int64_t requiredInt64(const Json& container, const char* key) { return asInt64(required(container, key)); }

std::optional<std::string> optionalString(const Json& container, const char* key) {
  const Json* value = present(container, key);
  if (value == nullptr) return std::nullopt;
  return asString(*value);
}

std::optional<std::int64_t> optionalInt64(const Json& container, const char* key) {
  const Json* value = present(container, key);
  if (value == nullptr) return std::nullopt;
  return asInt64(*value);
}

ActivityState::SeriesEntry readSeries(const Json& value) {
  const Json& o = object(value);
  ActivityState::SeriesEntry series;
  series.title = requiredString(o, "title");
  series.cover = requiredString(o, liveactivity::kSeriesCoverKey);
  series.nextReleaseTs = requiredInt64(o, "nextReleaseTs");
  // The default of 1 for episodeId applies only to the fallback state, because the key is required
  // here.
  series.episodeId = requiredInt64(o, "episodeId");
  series.seriesId = requiredString(o, "seriesId");
  series.currentEpisodeId = optionalInt64(o, "currentEpisodeId");
  return series;
}

std::optional<ActivityState::ButtonEntry> optionalButton(const Json& container, const char* key) {
  const Json* value = present(container, key);
  if (value == nullptr) return std::nullopt;
  const Json& o = object(*value);
  ActivityState::ButtonEntry button;
  // finish_label may be absent or null, but label and link must both be strings. If either is not,
  // the whole state fails, not just this button.
  button.finish_label = optionalString(o, "finish_label");
  button.label = requiredString(o, "label");
  button.link = requiredString(o, "link");
  return button;
}

ActivityState::TranslationKeys readTranslation(const Json& value) {
  const Json& o = object(value);
  ActivityState::TranslationKeys keys;
  keys.chapter_id = requiredString(o, "chapter_id");
  keys.next_chapter_in = requiredString(o, "next_chapter_in");
  // The struct's defaults "Unlocked" and "Unlocks in" are always overwritten, because all six
  // translation keys are required.
  keys.unlocked = requiredString(o, "unlocked");
  keys.unlocks_in = requiredString(o, "unlocks_in");
  keys.next_chapter = requiredString(o, "next_chapter");
  keys.read = requiredString(o, "read");
  return keys;
}

std::optional<ActivityState::RewardsTranslationKeys> optionalRewardsTranslation(const Json& container) {
  const Json* value = present(container, "rewardsTranslation");
  if (value == nullptr) return std::nullopt;
  const Json& o = object(*value);
  ActivityState::RewardsTranslationKeys keys;
  keys.rewards_chapters = optionalString(o, "rewards_chapters");
  keys.rewards_wait_time = optionalString(o, "rewards_wait_time");
  keys.rewards_end = optionalString(o, "rewards_end");
  keys.rewards_operation_name = optionalString(o, "rewards_operation_name");
  keys.rewards_remaining = optionalString(o, "rewards_remaining");
  keys.rewards_time_over = optionalString(o, "rewards_time_over");
  return keys;
}

ActivityState readState(const Json& value) {
  const Json& o = object(value);
  ActivityState state;
  // A present "type" must match exactly. For example, "Rewards" or "timer" fails the decode
  // instead of leaving the type empty.
  if (auto raw = optionalString(o, "type")) {
    state.type = activityTypeFromRawValue(*raw);
    if (!state.type) throw DecodeFailure{};
  }
  state.series = readSeries(required(o, liveactivity::kSeriesKey));
  state.continueButton = optionalButton(o, "continueButton");
  state.unlockedButton = optionalButton(o, "unlockedButton");
  state.startAnotherStoryButton = optionalButton(o, "startAnotherStoryButton");
  state.translation = readTranslation(required(o, "translation"));
  state.rewardsTranslation = optionalRewardsTranslation(o);
  return state;
}

}  // namespace

ActivityState decodeActivityState(std::string_view data) {
  // Text that does not parse skips the reader and goes straight to the log line and default state.
  // A reader failure reaches the same place through the empty catch.
  if (auto json = platform::parseJson(data, platform::JsonNumbers::ExactIntegers)) {
    try {
      return readState(*json);
    } catch (const DecodeFailure&) {
    }
  }
  platform::systemLog(kDecodeFailureLogLine);
  return ActivityState{};
}

}  // namespace tickerlet

#include "ActivityController/ActivityStateSummary.h"

#include <limits>

#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"

namespace tessaly {
namespace {

using platform::Json;

const Json* field(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> readString(const Json& object, const char* key) {
  const Json* value = field(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> readBool(const Json& object, const char* key) {
  const Json* value = field(object, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// Integers as they stand; any other number truncated toward zero; absent
// when the result does not fit in 64 signed bits. The text is read with
// TruncatedIntegers, so every number that fits arrives as an integer, read
// exactly from its digits: a double left over is out of range. Quoted
// numbers are strings.
std::optional<std::int64_t> readInteger(const Json& object, const char* key) {
  const Json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::optional<ActivityStateSummary> decodeActivityState(std::string_view text) {
  const std::optional<Json> parsed = platform::parseJson(text, platform::JsonNumbers::TruncatedIntegers);
  if (!parsed || !parsed->is_object()) {
    platform::systemLog(kActivityStateDecodeFailure);
    return std::nullopt;
  }
  const Json& object = *parsed;
  ActivityStateSummary state;
  state.type = readString(object, "type");
  if (const Json* series = field(object, liveactivity::kSeriesKey); series != nullptr && series->is_object()) {
    state.series = ActivityStateSummary::SeriesEntry{readString(*series, "title"), readString(*series, "seriesId"),
                                              readInteger(*series, "nextReleaseTs")};
  }
  state.forceUnlocked = readBool(object, "forceUnlocked");
  state.createdAt = readInteger(object, "createdAt");
  return state;
}

}  // namespace tessaly

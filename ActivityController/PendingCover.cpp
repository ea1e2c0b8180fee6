/*
 * Writes and reads the pending-cover JSON record. decode gives no value on the first missing or
 * mistyped required key, so a partial record never yields a cover with defaults filled in.
 */
#include "ActivityController/PendingCover.h"

#include "LiveActivityContract/CoverFiles.h"
#include "platform/foundation/Json.h"

namespace tessaly {

std::string PendingCover::encode() const {
  platform::Json object{{"fileName", fileName}, {"deferredFrom", deferredFrom}, {"enqueuedAt", enqueuedAt}};
  // An absent id leaves the key out; decode treats a missing key and null alike.
  if (activityId) object["activityId"] = *activityId;
  return platform::writeJson(object);
}

std::optional<PendingCover> PendingCover::decode(const std::string& text) {
  const auto json = platform::parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto& object = *json;
  const auto fileName = object.find("fileName");
  const auto deferredFrom = object.find("deferredFrom");
  const auto enqueuedAt = object.find("enqueuedAt");
  if (fileName == object.end() || !fileName->is_string()) return std::nullopt;
  if (deferredFrom == object.end() || !deferredFrom->is_string()) return std::nullopt;
  if (enqueuedAt == object.end() || !enqueuedAt->is_number()) return std::nullopt;
  PendingCover cover;
  cover.fileName = fileName->get<std::string>();
  // The name decides which container file is written: only a plain name.
  if (!liveactivity::isPlainFileName(cover.fileName)) return std::nullopt;
  cover.deferredFrom = deferredFrom->get<std::string>();
  // Any JSON number is accepted, so an integer such as 12 reads as 12.0.
  cover.enqueuedAt = enqueuedAt->get<double>();
  // Null counts as absent; any other non-string value refuses the whole record.
  if (const auto activityId = object.find("activityId"); activityId != object.end() && !activityId->is_null()) {
    if (!activityId->is_string()) return std::nullopt;
    cover.activityId = activityId->get<std::string>();
  }
  return cover;
}

}  // namespace tessaly

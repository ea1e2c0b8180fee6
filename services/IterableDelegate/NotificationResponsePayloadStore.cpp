/*
 * Keeps one serialized JSON object under a fixed key in the standard user defaults. savePayload
 * strips the prepared subtitles, stamps a fresh receiptId, then validates and size-checks the text
 * before writing it. storedPayload and acknowledgePayload read it back through loadPayload, which
 * parses it again. acknowledgePayload removes the stored value only on a by-value match. Every
 * public method takes lock_; loadPayload expects it to be held already.
 */
#include "services/IterableDelegate/NotificationResponsePayloadStore.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/UUID.h"
#include "platform/log/LogSink.h"

namespace tessaly {
namespace {

using platform::Json;

// What the platform's JSON writer accepts: an object whose numbers are all
// finite (strings must also be valid UTF-8, which the strict write checks).
bool isValidJSONValue(const Json& value) {
  switch (value.type()) {
    // NaN and infinities make the whole payload invalid.
    case Json::value_t::number_float: return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      // Iterating an object visits its values, so keys need no check here.
      for (const auto& element : value) {
        if (!isValidJSONValue(element)) return false;
      }
      return true;
    case Json::value_t::binary:
    // Binary and discarded values have no JSON text form.
    case Json::value_t::discarded: return false;
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::string:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return true;
  }
  VERIFY_NOT_REACHED(value.type());
}

std::optional<std::string> serialize(const Json& payload) {
  // A valid value that is not an object at the top level is also refused.
  if (!payload.is_object() || !isValidJSONValue(payload)) return std::nullopt;
  try {
    // Compact text with no indentation; the strict handler throws on invalid UTF-8 instead of
    // replacing bytes.
    return payload.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;  // a string that is not UTF-8
  }
}

// The platform's comparison of property-list values: a Boolean is a number,
// so true equals 1 and false equals 0; numbers compare by value.
bool samePlatformValue(const Json& a, const Json& b) {
  // Booleans become 0 or 1 first, so {"a":true} equals {"a":1}. Integers and floats then compare
  // by value, so 1 equals 1.0.
  const auto asNumber = [](const Json& v) { return v.is_boolean() ? Json(v.get<bool>() ? 1 : 0) : v; };
  if ((a.is_number() || a.is_boolean()) && (b.is_number() || b.is_boolean())) return asNumber(a) == asNumber(b);
  if (a.is_array() && b.is_array()) {
    // Sizes are checked first, because std::equal with three iterators reads as many elements of b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), samePlatformValue);
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes, finding every key of a in b with an equal value means both have the same
    // key set.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !samePlatformValue(*it, *other)) return false;
    }
    return true;
  }
  // Strings, null and mismatched kinds compare exactly, so the string "1" never equals 1.
  return a == b;
}

}  // namespace

NotificationResponsePayloadStore& NotificationResponsePayloadStore::shared() {
  // Never deleted, so callers during process exit still reach a live store and lock.
  static auto* store = new NotificationResponsePayloadStore;
  return *store;
}

NotificationResponsePayloadStore::NotificationResponsePayloadStore()
    : defaults_(platform::UserDefaults::standard()), key_(kNotificationResponsePayloadKey) {}

void NotificationResponsePayloadStore::savePayload(Json payload) {
  platform::MutexLock lock(lock_);
  // Only the top level of "contentData" is stripped; a nested key with the same name stays.
  if (auto it = payload.find("contentData"); it != payload.end() && it->is_object()) {
    it->erase(kPreparedSubtitlesKey);
  }
  // A new receiptId on each save means two saves of the same response differ, so an
  // acknowledgement can only match the save it was read from.
  payload["receiptId"] = platform::makeUUIDString();
  auto text = serialize(payload);
  // The limit applies to the serialized text in bytes; a payload over it is dropped without a log.
  if (!text || text->size() > kMaxStoredPayloadBytes) return;
  // Refused or unsaved: the stored payload stays.
  if (auto error = defaults_.set(key_, std::move(*text))) {
    platform::systemLog("Failed to store the notification response: " + error->description);
  }
}

std::optional<Json> NotificationResponsePayloadStore::loadPayload() {
  const auto stored = defaults_.object(key_);
  // A value of another type under the key counts as nothing stored.
  if (!stored || !stored->is_string()) return std::nullopt;
  auto parsed = platform::parseJson(stored->get<std::string>());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

bool NotificationResponsePayloadStore::acknowledgePayload(const Json& payload) {
  platform::MutexLock lock(lock_);
  const auto stored = loadPayload();
  // Because the stored payload carries a receiptId, acknowledging an older read never removes a
  // newer save.
  if (!stored || !samePlatformValue(*stored, payload)) return false;
  if (auto error = defaults_.remove(key_)) {
    platform::systemLog("Failed to remove the notification response: " + error->description);
    // A failed removal reports false, and the payload may still be stored.
    return false;
  }
  return true;
}

std::optional<Json> NotificationResponsePayloadStore::storedPayload() {
  platform::MutexLock lock(lock_);
  return loadPayload();
}

void NotificationResponsePayloadStore::clearPayload() {
  platform::MutexLock lock(lock_);
  // Failure is only logged; the caller gets no result.
  if (auto error = defaults_.remove(key_)) {
    platform::systemLog("Failed to remove the notification response: " + error->description);
  }
}

}  // namespace tessaly

#include "services/IterableDelegate/NotificationResponsePayloadStore.h"

#include <cmath>

#include "platform/foundation/UUID.h"

namespace tessaly {
namespace {

using platform::Json;

// What the platform's JSON writer accepts: an object whose numbers are all
// finite (strings must also be valid UTF-8, which the strict write checks).
bool isValidJSONValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float: return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& element : value) {
        if (!isValidJSONValue(element)) return false;
      }
      return true;
    case Json::value_t::binary:
    case Json::value_t::discarded: return false;
    default: return true;
  }
}

std::optional<std::string> serialize(const Json& payload) {
  if (!payload.is_object() || !isValidJSONValue(payload)) return std::nullopt;
  try {
    return payload.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;  // a string that is not UTF-8
  }
}

}  // namespace

NotificationResponsePayloadStore& NotificationResponsePayloadStore::shared() {
  static auto* store = new NotificationResponsePayloadStore;
  return *store;
}

NotificationResponsePayloadStore::NotificationResponsePayloadStore()
    : defaults_(platform::UserDefaults::standard()), key_(kNotificationResponsePayloadKey) {}

void NotificationResponsePayloadStore::savePayload(Json payload) {
  platform::MutexLock lock(lock_);
  if (auto it = payload.find("contentData"); it != payload.end() && it->is_object()) {
    it->erase(kPreparedSubtitlesKey);
  }
  payload["receiptId"] = platform::makeUUIDString();
  if (auto text = serialize(payload)) defaults_.set(key_, std::move(*text));
}

std::optional<Json> NotificationResponsePayloadStore::loadPayload() {
  const auto stored = defaults_.object(key_);
  if (!stored || !stored->is_string()) return std::nullopt;
  auto parsed = platform::parseJson(stored->get<std::string>());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

bool NotificationResponsePayloadStore::acknowledgePayload(const Json& payload) {
  platform::MutexLock lock(lock_);
  const auto stored = loadPayload();
  if (!stored || *stored != payload) return false;
  defaults_.remove(key_);
  return true;
}

std::optional<Json> NotificationResponsePayloadStore::storedPayload() {
  platform::MutexLock lock(lock_);
  return loadPayload();
}

void NotificationResponsePayloadStore::clearPayload() {
  platform::MutexLock lock(lock_);
  defaults_.remove(key_);
}

}  // namespace tessaly

/*
 * Converts between JSON and the crash logger's breadcrumb wrapper. decode normalizes recursively:
 * whole numbers within the signed 64-bit range become integers, other numbers become doubles, and
 * unknown kinds become null. encode writes the same kinds in the same order and turns unsigned
 * values too large for a signed integer into doubles. toAnyCodable and fromAnyCodable wrap and
 * unwrap a single level without this normalization.
 */
#include "services/NativeCrashLogger/AnyCodable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace tessaly {
namespace {

using platform::Json;

// A number that is exactly a 64-bit integer, as an integer reading accepts
// it (1.0 reads as 1; 1.5 does not).
std::optional<std::int64_t> exactInteger(const Json& json) {
  // Signed integers are returned unchanged.
  if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<std::int64_t>();
  if (json.is_number_unsigned()) {
    const auto u = json.get<std::uint64_t>();
    // Above INT64_MAX there is no exact integer; decode then stores the value as a double, so
    // 2^64-1 becomes about 1.8e19.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (json.is_number_float()) {
    const double d = json.get<double>();
    // 2^63 itself is out of range; every double below it in magnitude that
    // has no fraction converts exactly.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace

AnyCodable AnyCodable::decode(const Json& json) {
  if (json.is_boolean()) return AnyCodable(json.get<bool>());
  if (auto integer = exactInteger(json)) return AnyCodable(*integer);
  if (json.is_number()) return AnyCodable(json.get<double>());
  // The string is kept as the JSON value itself.
  if (json.is_string()) return AnyCodable(json);
  if (json.is_array()) {
    Json values = Json::array();
    // Elements go through decode too, so nested numbers are normalized the same way.
    for (const auto& element : json) values.push_back(decode(element).value);
    return AnyCodable(std::move(values));
  }
  if (json.is_object()) {
    Json values = Json::object();
    for (auto it = json.begin(); it != json.end(); ++it) values[it.key()] = decode(it.value()).value;
    return AnyCodable(std::move(values));
  }
  // JSON null and any other kind, such as binary, decode to null.
  return AnyCodable(nullptr);
}

Json AnyCodable::encode() const {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    // A value above INT64_MAX is written as a double and can lose its low digits.
    return static_cast<double>(u);
  }
  if (value.is_number_float()) return value.get<double>();
  if (value.is_string()) return value;
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(AnyCodable(element).encode());
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = AnyCodable(it.value()).encode();
    return out;
  }
  // Any kind not tested above is written as null.
  return nullptr;
}

AnyCodableDictionary toAnyCodable(const Json& dictionary) {
  AnyCodableDictionary out;
  // A non-object input gives an empty map, not an error.
  if (!dictionary.is_object()) return out;
  // Values are wrapped as they are, without decode's number normalization.
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) out.emplace(it.key(), AnyCodable(it.value()));
  return out;
}

Json fromAnyCodable(const AnyCodableDictionary& dictionary) {
  Json out = Json::object();
  // Unwrapped without encode, so unsigned or other kinds pass through unchanged.
  for (const auto& [key, wrapped] : dictionary) out[key] = wrapped.value;
  return out;
}

}  // namespace tessaly

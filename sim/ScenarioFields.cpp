/*
 * Each reader treats a missing key and a JSON null alike, returning the fallback, and throws
 * ScenarioError naming the key when the value has another type.
 */
#include "sim/ScenarioFields.h"

#include <cmath>

#include "sim/ScenarioError.h"

namespace sim {
using platform::Json;

const Json& objectField(const Json& line, const char* key) {
  // A static empty object lets an absent field still return a reference that outlives the call.
  static const Json empty = Json::object();
  auto it = line.find(key);
  if (it == line.end() || it->is_null()) return empty;
  if (!it->is_object()) throw ScenarioError(std::string("\"") + key + "\" must be an object");
  return *it;
}

std::optional<std::string> stringField(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ScenarioError(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

std::optional<std::int64_t> integerField(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // A float counts only when finite and whole: 3.0 gives 3, while 3.5 and NaN are refused; the
    // 9e18 bound keeps the cast below the int64 limit of about 9.22e18.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  throw ScenarioError(std::string("\"") + key + "\" must be an integer");
}

std::optional<bool> boolField(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ScenarioError(std::string("\"") + key + "\" must be a Boolean");
  return it->get<bool>();
}

std::string requiredString(const Json& object, const char* key) {
  auto value = stringField(object, key);
  if (!value) throw ScenarioError(std::string("\"") + key + "\" is required");
  return *value;
}

}  // namespace sim

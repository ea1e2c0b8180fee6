/*
 * Converts scenario JSON into platform DynamicValues. A single-key object whose key starts with
 * "$" stands for a value JSON cannot express: a date, byte data, an opaque object, or a dictionary
 * with non-string keys. read walks arrays and objects and hands tagged objects to readTagged,
 * which recurses through read for $entries. Both carry a depth that is refused beyond kMaxDepth.
 * Scalars go to DynamicValue::fromJson.
 */
#include "sim/DynamicValueNotation.h"

#include <cmath>

#include "sim/ScenarioError.h"

namespace sim {
namespace {

using platform::DynamicValue;
using platform::Json;

// The top value is at depth 0, so depths 0 to 64 are read and the first element at depth 65
// throws.
constexpr int kMaxDepth = 64;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

DynamicValue read(const Json& value, int depth);

DynamicValue readTagged(const std::string& tag, const Json& body, int depth) {
  if (tag == "$date") {
    // Milliseconds become seconds: {"$date": 1500} is a date 1.5 s after the Date reference.
    if (!body.is_number() || !std::isfinite(body.get<double>())) throw ScenarioError("\"$date\" must be milliseconds");
    return DynamicValue::date(platform::Date{body.get<double>() / 1000.0});
  }
  if (tag == "$data") {
    if (!body.is_string()) throw ScenarioError("\"$data\" must be hexadecimal text");
    const auto text = body.get<std::string>();
    // Decoded two digits per byte in either case: "0aFF" gives {0x0a, 0xff}.
    if (text.size() % 2 != 0) throw ScenarioError("\"$data\" must have an even number of digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) throw ScenarioError("\"$data\" must be hexadecimal text");
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return DynamicValue::data(std::move(bytes));
  }
  if (tag == "$object") {
    if (!body.is_string()) throw ScenarioError("\"$object\" must be a description text");
    return DynamicValue::object(body.get<std::string>());
  }
  if (tag == "$entries") {
    if (!body.is_array()) throw ScenarioError("\"$entries\" must be an array of [key, value] pairs");
    DynamicValue dictionary = DynamicValue::dictionary();
    for (const auto& entry : body) {
      if (!entry.is_array() || entry.size() != 2) throw ScenarioError("\"$entries\" must hold [key, value] pairs");
      // Keys go through the full notation, so a key may be a number, an array or another tagged
      // value.
      dictionary.set(read(entry[0], depth + 1), read(entry[1], depth + 1));
    }
    return dictionary;
  }
  throw ScenarioError("unknown user-info tag " + tag);
}

DynamicValue read(const Json& value, int depth) {
  if (depth > kMaxDepth) throw ScenarioError("user info nested too deep");
  if (value.is_array()) {
    DynamicValue::Array elements;
    for (const auto& element : value) elements.push_back(read(element, depth + 1));
    return DynamicValue::array(std::move(elements));
  }
  if (value.is_object()) {
    // Only a one-key object is read as tagged. In any larger object a "$" key throws, so {"$date":
    // 1, "a": 2} is refused rather than read as a plain dictionary.
    if (value.size() == 1 && value.begin().key().starts_with("$")) {
      return readTagged(value.begin().key(), value.begin().value(), depth);
    }
    DynamicValue dictionary = DynamicValue::dictionary();
    for (const auto& [key, element] : value.items()) {
      if (key.starts_with("$")) throw ScenarioError("unknown user-info tag " + key);
      dictionary.set(DynamicValue::string(key), read(element, depth + 1));
    }
    return dictionary;
  }
  return DynamicValue::fromJson(value);
}

}  // namespace

DynamicValue dynamicValueFromScenario(const Json& value) { return read(value, 0); }

}  // namespace sim

#pragma once
// A value of the platform's user-info dictionaries. Unlike JSON it holds
// what a property list and the runtime can hold: dictionaries whose keys are
// any value (numbers, dates, data, the null object, other objects), dates,
// data, the null object, and objects known only by their description text.
// A dictionary keeps its entries in iteration order and its keys unique by
// equality (setting an equal key replaces the value in place); finding and
// setting a key take logarithmic time in the number of keys, for keys of
// every kind (arrays and dictionaries too); erasing one rebuilds the index. Numbers
// compare numerically whether integer or floating; booleans are their own
// kind. A plain value; safe to copy between threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

namespace platform {

class DynamicValue {
public:
  enum class Kind { Null, Boolean, Integer, Double, String, Date, Data, Array, Dictionary, Object };
  using Array = std::vector<DynamicValue>;
  using Entry = std::pair<DynamicValue, DynamicValue>;
  using Dictionary = std::vector<Entry>;

  DynamicValue() = default;  // the null object
  static DynamicValue null() { return {}; }
  static DynamicValue boolean(bool value);
  static DynamicValue integer(std::int64_t value);
  static DynamicValue number(double value);
  static DynamicValue string(std::string value);
  static DynamicValue date(Date value);
  static DynamicValue data(std::vector<std::uint8_t> bytes);
  static DynamicValue array(Array elements);
  static DynamicValue dictionary(Dictionary entries = {});
  // An object of some other class, known by its description text.
  static DynamicValue object(std::string description);
  // JSON as the platform reads it: objects become string-keyed
  // dictionaries, null becomes the null object, numbers stay numbers.
  static DynamicValue fromJson(const Json& json);

  Kind kind() const { return kind_; }
  bool isDictionary() const { return kind_ == Kind::Dictionary; }
  bool isString() const { return kind_ == Kind::String; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double; }

  // The scalar's value, when the value is of that kind.
  std::optional<bool> asBoolean() const;
  std::optional<std::string> asString() const;
  std::optional<std::int64_t> asInteger() const;
  std::optional<double> asDouble() const;  // integers too
  std::optional<Date> asDate() const;
  const std::vector<std::uint8_t>* asData() const;
  const Array* asArray() const;
  const Dictionary* asDictionary() const;

  // Dictionary access by key; none (or no change) when not a dictionary.
  const DynamicValue* find(const DynamicValue& key) const;
  const DynamicValue* find(const std::string& key) const { return find(string(key)); }
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  void set(DynamicValue key, DynamicValue value);
  void erase(const DynamicValue& key);

  // The platform's description text: a string is itself, 5 is "5", 2.5 is
  // "2.5", true is "1", the null object "<null>", a date
  // "2026-01-01 00:00:00 +0000", data "<0a0b>", arrays "(a, b)",
  // dictionaries "{k = v; }", an object its own description.
  std::string description() const;

  friend bool operator==(const DynamicValue& a, const DynamicValue& b);

private:
  // What equal keys have in common, as bytes that order the index: the
  // kind's group (an integer and a double may be equal), then the number,
  // the text or bytes, or the ranks of an array's elements in order and of
  // a dictionary's entries sorted. Keys
  // of one rank are told apart by ==; only numbers that convert to one
  // double share a rank without being equal.
  using KeyRank = std::string;
  // None for a key that equals nothing (a NaN number or date).
  static std::optional<KeyRank> rankOf(const DynamicValue& key);
  static bool appendRank(const DynamicValue& key, KeyRank& rank);
  std::optional<std::size_t> positionOf(const DynamicValue& key) const;
  void indexAll();

  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  std::int64_t integer_ = 0;
  double double_ = 0;
  std::string text_;  // string, or an object's description
  std::vector<std::uint8_t> bytes_;
  Array array_;
  Dictionary dictionary_;
  // Each ranked key's position in dictionary_; one rank keeps its positions
  // in insertion order, so the first equal key is found first.
  std::multimap<KeyRank, std::size_t> keyIndex_;
};

}  // namespace platform

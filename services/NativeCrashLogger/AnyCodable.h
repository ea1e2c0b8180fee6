#pragma once
// A JSON value kept as the crash logger reads and writes breadcrumb values.
// Reading tries boolean, 64-bit integer, floating-point number, string,
// array, string-keyed dictionary, in that order, and keeps the first that
// fits (anything else, JSON null included, is the null object); writing
// tests the value in the same order. A value of another kind is kept as it
// is and written as null.
#include <map>
#include <string>

#include "platform/foundation/Json.h"

namespace tessaly {

struct AnyCodable {
  AnyCodable() = default;
  AnyCodable(platform::Json v) : value(std::move(v)) {}  // NOLINT: wraps any value

  platform::Json value;

  static AnyCodable decode(const platform::Json& json);
  platform::Json encode() const;

  bool operator==(const AnyCodable& other) const { return value == other.value; }
};

using AnyCodableDictionary = std::map<std::string, AnyCodable>;

// Wraps every value of a dictionary; `dictionary` must be a JSON object.
AnyCodableDictionary toAnyCodable(const platform::Json& dictionary);
// Unwraps every value into a JSON object.
platform::Json fromAnyCodable(const AnyCodableDictionary& dictionary);

}  // namespace tessaly

/*
 * A value of one of several kinds, where kind_ selects which member holds the data. The factories
 * set kind_ and that one member, and fromJson() builds the same values from parsed JSON. A
 * dictionary keeps its entries in insertion order, plus keyIndex_, a multimap from each key's byte
 * "rank" to its position. Lookups find candidates by rank and confirm them with operator==, which
 * compares integers and doubles by numeric value. description() renders any value as text,
 * recursing into arrays and dictionaries.
 */
#include "platform/foundation/DynamicValue.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <ctime>

#include "platform/dispatch/Fatal.h"

namespace platform {

DynamicValue DynamicValue::boolean(bool value) {
  DynamicValue v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = value;
  return v;
}
DynamicValue DynamicValue::integer(std::int64_t value) {
  DynamicValue v;
  v.kind_ = Kind::Integer;
  v.integer_ = value;
  return v;
}
DynamicValue DynamicValue::number(double value) {
  DynamicValue v;
  v.kind_ = Kind::Double;
  v.double_ = value;
  return v;
}
DynamicValue DynamicValue::string(std::string value) {
  DynamicValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(value);
  return v;
}
DynamicValue DynamicValue::date(Date value) {
  DynamicValue v;
  v.kind_ = Kind::Date;
  // Kept in double_, the same member that numbers use; only kind_ tells a date from a number.
  v.double_ = value.timeIntervalSince1970;
  return v;
}
DynamicValue DynamicValue::data(std::vector<std::uint8_t> bytes) {
  DynamicValue v;
  v.kind_ = Kind::Data;
  v.bytes_ = std::move(bytes);
  return v;
}
DynamicValue DynamicValue::array(Array elements) {
  DynamicValue v;
  v.kind_ = Kind::Array;
  v.array_ = std::move(elements);
  return v;
}
DynamicValue DynamicValue::dictionary(Dictionary entries) {
  DynamicValue v;
  v.kind_ = Kind::Dictionary;
  // Entries go through set(), so a repeated key overwrites the earlier value at its first
  // position, and keyIndex_ is built along the way.
  for (auto& [key, value] : entries) v.set(std::move(key), std::move(value));
  return v;
}
DynamicValue DynamicValue::object(std::string description) {
  DynamicValue v;
  v.kind_ = Kind::Object;
  v.text_ = std::move(description);
  return v;
}

DynamicValue DynamicValue::fromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean: return boolean(json.get<bool>());
    case Json::value_t::number_integer: return integer(json.get<std::int64_t>());
    // Values above INT64_MAX become doubles and may lose exactness; for example, 2^63 becomes
    // 9.223372036854776e18.
    case Json::value_t::number_unsigned: {
      const auto u = json.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return integer(static_cast<std::int64_t>(u));
      return number(static_cast<double>(u));
    }
    case Json::value_t::number_float: return number(json.get<double>());
    case Json::value_t::string: return string(json.get<std::string>());
    case Json::value_t::array: {
      Array elements;
      for (const auto& e : json) elements.push_back(fromJson(e));
      return array(std::move(elements));
    }
    case Json::value_t::object: {
      DynamicValue v = dictionary();
      for (const auto& [key, value] : json.items()) v.set(string(key), fromJson(value));
      return v;
    }
    // JSON null, binary and discarded values all become null.
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded: return null();
  }
  VERIFY_NOT_REACHED(json.type());
}

std::optional<bool> DynamicValue::asBoolean() const {
  if (kind_ != Kind::Boolean) return std::nullopt;
  return boolean_;
}
std::optional<std::string> DynamicValue::asString() const {
  if (kind_ != Kind::String) return std::nullopt;
  return text_;
}
std::optional<std::int64_t> DynamicValue::asInteger() const {
  if (kind_ != Kind::Integer) return std::nullopt;
  return integer_;
}
std::optional<double> DynamicValue::asDouble() const {
  // An integer reads as a double (3 gives 3.0), but asInteger() refuses a Double.
  if (kind_ == Kind::Integer) return static_cast<double>(integer_);
  if (kind_ != Kind::Double) return std::nullopt;
  return double_;
}
std::optional<Date> DynamicValue::asDate() const {
  if (kind_ != Kind::Date) return std::nullopt;
  return Date{double_};
}
// Pointers into this value's own members, valid only while the value lives unchanged.
const std::vector<std::uint8_t>* DynamicValue::asData() const { return kind_ == Kind::Data ? &bytes_ : nullptr; }
const DynamicValue::Array* DynamicValue::asArray() const { return kind_ == Kind::Array ? &array_ : nullptr; }
const DynamicValue::Dictionary* DynamicValue::asDictionary() const {
  return kind_ == Kind::Dictionary ? &dictionary_ : nullptr;
}

namespace {

// Copies the value's raw bytes in the machine's byte order; ranks are only compared with each
// other as byte strings.
template <typename T>
void appendFixed(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

// The length prefix keeps "ab" followed by "c" apart from "a" followed by "bc".
void appendBytes(std::string& out, const void* data, std::size_t size) {
  appendFixed(out, static_cast<std::uint64_t>(size));
  out.append(static_cast<const char*>(data), size);
}

}  // namespace

// No rank for a key holding NaN anywhere, since such a key equals nothing.
std::optional<DynamicValue::KeyRank> DynamicValue::rankOf(const DynamicValue& key) {
  KeyRank rank;
  if (!appendRank(key, rank)) return std::nullopt;
  return rank;
}

// False for a key that equals nothing: a NaN number or date, also inside an
// array or a dictionary. Every rank is a fixed tag followed by a fixed-size
// number, a length and bytes, or a count and the ranks of the parts, so no
// rank is the beginning of another and parts can follow each other as they
// are.
bool DynamicValue::appendRank(const DynamicValue& key, KeyRank& rank) {
  switch (key.kind_) {
    case Kind::Null: rank += 'n'; return true;
    case Kind::Boolean: rank += key.boolean_ ? 'T' : 'F'; return true;
    case Kind::Integer:
    case Kind::Double:
    case Kind::Date: {
      // An integer equals a double when it converts to it, so both rank by
      // the double; 0.0 and -0.0 are equal.
      const double value = key.kind_ == Kind::Integer ? static_cast<double>(key.integer_) : key.double_;
      if (std::isnan(value)) return false;
      rank += key.kind_ == Kind::Date ? 'D' : '#';
      // The comparison is true for -0.0 too, so both zeros get the same bytes.
      appendFixed(rank, value == 0 ? 0.0 : value);
      return true;
    }
    case Kind::String: rank += 's'; appendBytes(rank, key.text_.data(), key.text_.size()); return true;
    case Kind::Object: rank += 'o'; appendBytes(rank, key.text_.data(), key.text_.size()); return true;
    case Kind::Data: rank += 'd'; appendBytes(rank, key.bytes_.data(), key.bytes_.size()); return true;
    case Kind::Array: {
      rank += 'a';
      appendFixed(rank, static_cast<std::uint64_t>(key.array_.size()));
      for (const auto& element : key.array_) {
        if (!appendRank(element, rank)) return false;
      }
      return true;
    }
    case Kind::Dictionary: {
      // Equal dictionaries hold equal entries in any order.
      std::vector<KeyRank> entries;
      entries.reserve(key.dictionary_.size());
      for (const auto& [entryKey, entryValue] : key.dictionary_) {
        KeyRank entry;
        if (!appendRank(entryKey, entry) || !appendRank(entryValue, entry)) return false;
        entries.push_back(std::move(entry));
      }
      std::sort(entries.begin(), entries.end());
      rank += 'm';
      appendFixed(rank, static_cast<std::uint64_t>(entries.size()));
      for (const auto& entry : entries) rank += entry;
      return true;
    }
  }
  VERIFY_NOT_REACHED(key.kind_);
}

std::optional<std::size_t> DynamicValue::positionOf(const DynamicValue& key) const {
  const auto rank = rankOf(key);
  if (!rank) return std::nullopt;
  // Several positions can share a rank, so every candidate is checked; a NaN key has no rank and
  // is never found.
  const auto [first, last] = keyIndex_.equal_range(*rank);
  for (auto it = first; it != last; ++it) {
    if (dictionary_[it->second].first == key) return it->second;
  }
  return std::nullopt;
}

// Rebuilt from scratch because an erase shifts the positions of every later entry.
void DynamicValue::indexAll() {
  keyIndex_.clear();
  for (std::size_t i = 0; i < dictionary_.size(); ++i) {
    // Keys without a rank are kept in the entries but not indexed.
    if (auto rank = rankOf(dictionary_[i].first)) keyIndex_.emplace(std::move(*rank), i);
  }
}

const DynamicValue* DynamicValue::find(const DynamicValue& key) const {
  if (kind_ != Kind::Dictionary) return nullptr;
  const auto position = positionOf(key);
  return position ? &dictionary_[*position].second : nullptr;
}

void DynamicValue::set(DynamicValue key, DynamicValue value) {
  // On anything but a dictionary, set() does nothing.
  if (kind_ != Kind::Dictionary) return;
  if (const auto position = positionOf(key)) {
    dictionary_[*position].second = std::move(value);
    return;
  }
  // A key without a rank is appended without an index entry; positionOf() never finds it, so each
  // such set() adds another entry.
  auto rank = rankOf(key);
  dictionary_.emplace_back(std::move(key), std::move(value));
  if (rank) keyIndex_.emplace(std::move(*rank), dictionary_.size() - 1);
}

void DynamicValue::erase(const DynamicValue& key) {
  if (kind_ != Kind::Dictionary) return;
  // Removes every entry equal to the key, then reindexes; this is linear in the dictionary's size.
  if (std::erase_if(dictionary_, [&](const Entry& e) { return e.first == key; }) > 0) indexAll();
}

namespace {

std::string describeDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // to_chars gives the shortest text that reads back as the same double; for example, 0.1 prints
  // as "0.1".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string describeDate(double seconds) {
  // Whole seconds, UTC; out-of-range dates are clamped rather than refused.
  const double clamped = std::fmax(-6.2e10, std::fmin(2.5e11, std::floor(seconds)));
  const std::time_t t = static_cast<std::time_t>(clamped);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buffer;
}

}  // namespace

std::string DynamicValue::description() const {
  switch (kind_) {
    case Kind::Null: return "<null>";
    // Booleans print as "1" and "0".
    case Kind::Boolean: return boolean_ ? "1" : "0";
    case Kind::Integer: return std::to_string(integer_);
    case Kind::Double: return describeDouble(double_);
    case Kind::String:
    case Kind::Object: return text_;
    case Kind::Date: return describeDate(double_);
    case Kind::Data: {
      // Each byte prints as two lowercase hex digits, high nibble first: bytes 0x0a, 0xff give
      // "<0aff>".
      static constexpr char kHex[] = "0123456789abcdef";
      std::string out = "<";
      for (auto b : bytes_) {
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
      }
      return out + ">";
    }
    case Kind::Array: {
      std::string out = "(";
      // Elements are joined by ", ": an array of "a" and 1 prints as "(a, 1)".
      for (std::size_t i = 0; i < array_.size(); ++i) out += (i ? ", " : "") + array_[i].description();
      return out + ")";
    }
    case Kind::Dictionary: {
      std::string out = "{";
      // Entries come in insertion order, each followed by "; ": "{a = 1; }".
      for (const auto& [k, v] : dictionary_) out += k.description() + " = " + v.description() + "; ";
      return out + "}";
    }
  }
  VERIFY_NOT_REACHED(kind_);
}

bool operator==(const DynamicValue& a, const DynamicValue& b) {
  using Kind = DynamicValue::Kind;
  // Two integers compare exactly, without converting to double; mixed kinds compare as doubles, so
  // integer 2 equals double 2.0.
  if (a.isNumber() && b.isNumber()) {
    if (a.kind_ == Kind::Integer && b.kind_ == Kind::Integer) return a.integer_ == b.integer_;
    return *a.asDouble() == *b.asDouble();
  }
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Boolean: return a.boolean_ == b.boolean_;
    case Kind::String:
    case Kind::Object: return a.text_ == b.text_;
    // Dates compare by seconds, so a NaN date never equals anything, itself included.
    case Kind::Date: return a.double_ == b.double_;
    case Kind::Data: return a.bytes_ == b.bytes_;
    case Kind::Array: return a.array_ == b.array_;
    case Kind::Dictionary: {
      // Same size, and every key of a is found in b with an equal value; entry order does not
      // matter.
      if (a.dictionary_.size() != b.dictionary_.size()) return false;
      for (const auto& [k, v] : a.dictionary_) {
        const auto* other = b.find(k);
        if (!other || !(*other == v)) return false;
      }
      return true;
    }
    case Kind::Integer:
    case Kind::Double: return false;  // compared as numbers above
  }
  VERIFY_NOT_REACHED(a.kind_);
}

}  // namespace platform

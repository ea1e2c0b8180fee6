#include "platform/foundation/Json.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Builds the value as the library's own reader does, but refuses nesting
// past kMaxJsonDepth and, when asked, reads integral numbers exactly.
class BoundedReader final : public nlohmann::json_sax<Json> {
public:
  explicit BoundedReader(JsonNumbers numbers) : numbers_(numbers) {}

  Json& root() { return root_; }

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t& text) override {
    if (numbers_ == JsonNumbers::ExactIntegers) {
      if (auto integer = exactJsonInteger(text)) return add(Json(*integer));
    } else if (numbers_ == JsonNumbers::TruncatedIntegers) {
      if (auto integer = truncatedJsonInteger(text)) return add(Json(*integer));
    }
    return add(Json(value));
  }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& value) override {
    key_ = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& slot = container[key_];  // a repeated key keeps its last value
    slot = std::move(value);
    return &slot;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= kMaxJsonDepth) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  const JsonNumbers numbers_;
  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberCharacter(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A whole JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

bool overflowsDouble(std::string_view number) {
  return isJsonNumber(number) && std::isinf(std::strtod(std::string(number).c_str(), nullptr));
}

// The text with every number beyond a double's range (1e400) written as the
// largest double of its sign, or none when it holds no such number. Only
// number tokens change: strings are skipped, and text that is not JSON stays
// not JSON.
std::optional<std::string> withOverflowsSaturated(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && !isDigit(c)) continue;
    std::size_t end = i;
    while (end < text.size() && isNumberCharacter(text[end])) ++end;
    if (overflowsDouble(text.substr(i, end - i))) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied));
      out->append(c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308");
      copied = end;
    }
    i = end - 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, JsonNumbers numbers) {
  // The library's reader takes a NUL byte for the end of the text. No JSON
  // text holds one (inside strings it must be escaped), so it is refused.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The library refuses a number beyond a double; a reader that takes only
  // integers reads it as out of range instead, like any other too large.
  std::optional<std::string> saturated;
  if (numbers == JsonNumbers::TruncatedIntegers && (saturated = withOverflowsSaturated(text))) text = *saturated;
  BoundedReader reader(numbers);
  if (!Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return std::move(reader.root());
}

std::string writeJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool jsonDepthExceeds(const Json& value, std::size_t limit) {
  struct Level {
    const Json* container;
    Json::const_iterator next;
  };
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  std::vector<Level> levels{{&value, value.cbegin()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.container->cend()) {
      levels.pop_back();
      continue;
    }
    const Json& child = *level.next++;
    if (!child.is_structured()) continue;
    if (levels.size() >= limit) return true;
    levels.push_back({&child, child.cbegin()});
  }
  return false;
}

namespace {

// A JSON number's text as an integer: exactly, or with its fraction dropped.
std::optional<std::int64_t> jsonInteger(std::string_view text, bool truncate) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;  // integer and fraction digits, without the point
  std::int64_t exponent = 0;
  const std::size_t integerStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  if (i == integerStart) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      digits += text[i++];
      --exponent;
    }
    if (i == fractionStart) return std::nullopt;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const std::size_t exponentStart = i;
    std::int64_t written = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Far past any 64-bit value either way; saturating keeps it exact enough.
      if (written < 1'000'000'000) written = written * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exponentStart) return std::nullopt;
    exponent += negativeExponent ? -written : written;
  }
  if (i != text.size()) return std::nullopt;

  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;  // every form of zero
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) {  // a fraction is left
    if (!truncate) return std::nullopt;
    const std::int64_t kept = static_cast<std::int64_t>(digits.size()) + exponent;
    if (kept <= 0) return 0;
    digits.resize(static_cast<std::size_t>(kept));
    exponent = 0;
  }
  if (static_cast<std::int64_t>(digits.size()) + exponent > 19) return std::nullopt;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');  // at most 19 digits
  for (std::int64_t e = 0; e < exponent; ++e) {
    if (magnitude > limit / 10) return std::nullopt;
    magnitude *= 10;
  }
  if (magnitude > limit) return std::nullopt;
  if (negative) return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::optional<std::int64_t> exactJsonInteger(std::string_view text) { return jsonInteger(text, false); }

std::optional<std::int64_t> truncatedJsonInteger(std::string_view text) { return jsonInteger(text, true); }

}  // namespace platform

#pragma once
// JSON reading and writing for the whole system, over nlohmann::json.
// Reading never throws: text that is not JSON gives no value. The whole
// text must be one JSON value (white space around it aside): trailing bytes,
// also after a NUL byte, make it not JSON. Objects and arrays nest at most
// kMaxJsonDepth deep; deeper text is not JSON, so that no reader, writer or
// copy of a value recurses without bound. Writing gives the compact form;
// invalid UTF-8 in strings is replaced, never thrown on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

// How deep objects and arrays may nest: [[1]] is 2 deep, a scalar 0.
inline constexpr std::size_t kMaxJsonDepth = 512;

enum class JsonNumbers {
  // Integers that fit 64 bits stay integers; every other number is a double.
  AsParsed,
  // Also a number written with a fraction or an exponent whose exact value
  // is an integer in the signed 64-bit range (1.0, 1e3) becomes that
  // integer; every number left a double is then non-integral or out of
  // range. For readers whose rule is "an integral value that fits".
  ExactIntegers,
  // Every number whose exact value, truncated toward zero, lies in the
  // signed 64-bit range becomes that integer (4503599627370497.5 gives
  // 4503599627370497, never a rounded neighbour); every number left a double
  // is then out of range. A number beyond a double's range (1e400), which
  // the other modes refuse as not JSON, reads as the largest double of its
  // sign, out of range too. For readers that only ever take integers.
  TruncatedIntegers,
};

std::optional<Json> parseJson(std::string_view text, JsonNumbers numbers = JsonNumbers::AsParsed);
std::string writeJson(const Json& value);  // compact

// True when `value` nests deeper than `limit`. Walks without recursion, so
// it is safe on values built in code to any depth.
bool jsonDepthExceeds(const Json& value, std::size_t limit = kMaxJsonDepth);

// The exact value of a JSON number's text when it is an integer in the
// signed 64-bit range ("9223372036854775807.0", "1e3", "-0"); nothing for
// fractions ("4503599627370497.5", "0.99999999999999999999"), values out of
// range and text that is not a JSON number.
std::optional<std::int64_t> exactJsonInteger(std::string_view numberText);
// The exact value of a JSON number's text truncated toward zero, when that
// lies in the signed 64-bit range ("4503599627370497.5" gives
// 4503599627370497, "-0.9" 0); nothing otherwise.
std::optional<std::int64_t> truncatedJsonInteger(std::string_view numberText);

}  // namespace platform

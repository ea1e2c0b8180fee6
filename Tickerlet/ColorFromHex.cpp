#include "Tickerlet/ColorFromHex.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tickerlet {
namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Length of the white space or line break (ASCII, or one of the Unicode
// spaces and line separators in UTF-8) that starts at `at`, or 0.
std::size_t spaceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (isAsciiSpace(byte(at))) return 1;
  if (at + 1 < s.size() && byte(at) == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
  if (at + 2 < s.size()) {
    const unsigned a = byte(at), b = byte(at + 1), c = byte(at + 2);
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;                    // U+1680
    if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) {
      return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;                    // U+205F
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;                    // U+3000
  }
  return 0;
}

// Length of the white space that ends just before `end`, or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (spaceAt(s, end - len) == len) return len;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t n = spaceAt(s, start);
    if (n == 0) break;
    start += n;
  }
  std::size_t end = s.size();
  while (end > start) {
    const std::size_t n = spaceBefore(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(start, end - start);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The platform scanner's unsigned 64-bit hex scan: leading white space
// skipped, optional 0x/0X, stops at the first non-digit, saturates on
// overflow, fails without a digit.
std::optional<std::uint64_t> scanHex(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = spaceAt(s, i);
    if (n == 0) break;
    i += n;
  }
  // A lone "0x" reads as the digit 0; either way the colour is black.
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0) i += 2;
  std::uint64_t value = 0;
  bool digits = false;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    const int d = hexDigit(s[i]);
    if (d < 0) break;
    digits = true;
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  if (!digits) return std::nullopt;
  return overflow ? std::numeric_limits<std::uint64_t>::max() : value;
}

}  // namespace

platform::view::Color colorFromHex(std::string_view hex) {
  std::string cleaned;
  for (char c : trim(hex)) {
    if (c != '#') cleaned.push_back(c);
  }
  const auto value = scanHex(cleaned);
  if (!value) return platform::view::Color::sRGB(0, 0, 0, 1);
  const auto channel = [&](int shift) { return static_cast<double>((*value >> shift) & 0xFF) / 255.0; };
  return platform::view::Color::sRGB(channel(16), channel(8), channel(0), 1);
}

}  // namespace tickerlet

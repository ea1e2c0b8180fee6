/*
 * Validates UTF-8 one sequence at a time. The lead byte sets the length, and continuation bytes
 * must match 10xxxxxx and build the code point. That code point is then checked for overlong,
 * surrogate and out-of-range values.
 */
#include "platform/foundation/UTF8.h"

#include <cstdint>

namespace platform {

std::size_t utf8SequenceLength(const unsigned char* s, std::size_t left) {
  const unsigned char c = s[0];
  std::size_t length;
  std::uint32_t codePoint;
  if (c < 0x80) return 1;
  // C0 and C1 could only start an overlong two-byte form, so they answer 0.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    codePoint = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    codePoint = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    codePoint = c & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (s[i] & 0x3F);
  }
  if ((length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) ||
      (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF))) {
    return 0;
  }
  return length;
}

bool isValidUTF8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(bytes + i, text.size() - i);
    // A truncated or invalid sequence anywhere rejects the whole text.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace platform

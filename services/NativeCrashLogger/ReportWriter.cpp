/*
 * Fills a caller-given buffer with JSON pieces. Every byte goes through put or raw, which check
 * the remaining capacity and set the overflow flag instead of writing past the end. integer and
 * hex build their digits backwards in a small stack array and then emit them reversed. string
 * wraps stringContent in quotes, and stringContent escapes one code point at a time.
 */
#include "services/NativeCrashLogger/ReportWriter.h"

#include <cstring>

#include "platform/foundation/UTF8.h"

namespace tessaly {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

void ReportWriter::put(char c) {
  if (size_ >= capacity_) {
    overflowed_ = true;
    return;
  }
  buffer_[size_++] = c;
}

void ReportWriter::raw(std::string_view text) {
  // The check uses the remaining space rather than size_ plus the length, so the sum cannot wrap.
  // A piece that does not fit is dropped whole, not cut short.
  if (text.size() > capacity_ - size_) {
    overflowed_ = true;
    return;
  }
  std::memcpy(buffer_ + size_, text.data(), text.size());
  size_ += text.size();
}

void ReportWriter::integer(std::int64_t value) {
  char digits[24];
  int n = 0;
  // Work in the negative range so that the smallest value has no overflow.
  std::int64_t v = value < 0 ? value : -value;
  do {
    // With v at or below zero, v % 10 lies in -9..0, so '0' minus it is the digit; e.g. -120
    // stores '0','2','1', which are printed reversed as 120.
    digits[n++] = static_cast<char>('0' - (v % 10));
    v /= 10;
  } while (v != 0);
  if (value < 0) put('-');
  while (n > 0) put(digits[--n]);
}

void ReportWriter::hex(std::uintptr_t value, int minDigits) {
  // Two hex digits per byte of uintptr_t, so the padding loop caps minDigits at that width.
  char digits[2 * sizeof value];
  int n = 0;
  do {
    digits[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < minDigits && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  while (n > 0) put(digits[--n]);
}

std::size_t ReportWriter::string(std::string_view text, std::size_t maxCharacters) {
  put('"');
  const std::size_t count = stringContent(text, maxCharacters);
  put('"');
  return count;
}

std::size_t ReportWriter::stringContent(std::string_view text, std::size_t maxCharacters) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < maxCharacters) {
    const unsigned char c = s[i];
    const std::size_t length = platform::utf8SequenceLength(s + i, text.size() - i);
    ++count;
    // A length of 0 marks an invalid sequence: a single byte is replaced by U+FFFD, and it still
    // counts as one character against maxCharacters.
    if (length == 0) {
      raw("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    if (length > 1) {
      raw(std::string_view(text.data() + i, length));
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"': raw("\\\""); break;
      case '\\': raw("\\\\"); break;
      case '\n': raw("\\n"); break;
      case '\r': raw("\\r"); break;
      case '\t': raw("\\t"); break;
      case '\b': raw("\\b"); break;
      case '\f': raw("\\f"); break;
      default:
        if (c < 0x20) {
          raw("\\u00");
          put(kHexDigits[c >> 4]);
          put(kHexDigits[c & 0xF]);
        } else {
          put(static_cast<char>(c));
        }
    }
  }
  return count;
}

}  // namespace tessaly

#pragma once
// Well-formed UTF-8 as the JSON writer and the JavaScript layer take it: no
// overlong forms, no surrogates, nothing past U+10FFFF. Pure functions, safe
// in a signal handler.
#include <cstddef>
#include <string_view>

namespace platform {

// Length of the UTF-8 sequence that starts at `s` (at most `left` bytes, at
// least one), or 0 when it is not a valid one.
std::size_t utf8SequenceLength(const unsigned char* s, std::size_t left);

bool isValidUTF8(std::string_view text);

}  // namespace platform

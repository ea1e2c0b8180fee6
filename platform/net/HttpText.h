#pragma once
// Text helpers for HTTP header lines, shared by the transfer and the tests'
// server so that both read a header the same way. Header-only: the tests'
// server is built without the platform library. ASCII only, whatever the
// locale: header names and media types are ASCII.
#include <string>
#include <string_view>

namespace platform {

inline std::string asciiLowercase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Without the spaces, tabs and line ends around it.
inline std::string trimHttpWhitespace(std::string_view text) {
  constexpr std::string_view kWhitespace = " \t\r\n";
  const auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhitespace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace platform

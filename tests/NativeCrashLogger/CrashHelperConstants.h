#pragma once
// What the crash helper and the tests that run it agree on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaly::testing {

inline constexpr std::int64_t kHelperStartMs = 1'767'225'600'000;
inline constexpr const char* kVendorId = "6F1C3D52-8A4B-4C1E-9D2F-0000BEEF0001";
inline constexpr const char* kPreviousHandlerMarker = "previous-handler-ran";
inline constexpr int kDeepSymbolCount = 400;
inline constexpr int kDeepRecursion = 400;
// Longer than the file the next launch reads back.
inline constexpr std::size_t kLongReasonBytes = 9'000'000;

// 50 code points each (one of them two bytes long in UTF-8).
inline std::string deepSymbol(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "%03d \xC3\xA9 frame-symbol-padding-padding-padding-pad", i);
  return text;
}

}  // namespace tessaly::testing

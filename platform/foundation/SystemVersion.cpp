/*
 * Reads the leading major and minor numbers with sscanf; "17" alone has minor 0, and text with no
 * leading number answers false.
 */
#include "platform/foundation/SystemVersion.h"

#include <cstdio>
#include <string>

namespace platform {

bool isSystemVersionAtLeast(std::string_view version, int major, int minor) {
  const std::string text(version);
  int maj = 0, min = 0;
  if (std::sscanf(text.c_str(), "%d.%d", &maj, &min) < 1) return false;
  return maj > major || (maj == major && min >= minor);
}

}  // namespace platform

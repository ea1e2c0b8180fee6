#pragma once
// The phone's system version as text ("17.4"): compared by its major and
// minor numbers; a text without a leading number is below every version.
#include <string_view>

namespace platform {

bool isSystemVersionAtLeast(std::string_view version, int major, int minor);

}  // namespace platform

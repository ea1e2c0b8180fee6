#pragma once
// The framework's diagnostic lines: "[TessalyRN] " and the text, to the
// system log.
#include <string>
#include <string_view>

#include "platform/log/LogSink.h"

namespace tessaly {

inline void log(std::string_view text) { platform::systemLog("[TessalyRN] " + std::string(text)); }

}  // namespace tessaly

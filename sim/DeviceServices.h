#pragma once
// The runner's lines for the device services: what the system and the user
// do with notifications, window scenes and the supported-orientations
// question (see the README's "Device services" lines).
#include "platform/foundation/Json.h"
#include "sim/OutputWriter.h"

namespace sim {

// Carries out `line` when it is one of these lines and returns true; false
// for any other line. The first call starts reporting what the system's
// services answer (presentations, completions, geometry requests, the
// messaging client's and the notifications manager's calls, where links
// end up) to `out`.
bool handleDeviceServiceLine(const platform::Json& line, OutputWriter& out, bool launched);

}  // namespace sim

#pragma once
// The runner's lines for the device services: what the system and the user
// do with notifications, window scenes and the supported-orientations
// question (see the README's "Device services" lines).
#include "platform/foundation/Json.h"
#include "sim/OutputWriter.h"

namespace sim {

// Starts reporting what the system's services answer (presentations,
// completions, geometry requests, the messaging client's and the
// notifications manager's calls, where links end up) to `out`; later calls
// do nothing.
void startDeviceServiceReports(OutputWriter& out);

// The lines themselves, each given the whole line, after the launch (the
// runner's command table checks that).
void notificationLine(const platform::Json& line, OutputWriter& out);
void windowSceneLine(const platform::Json& line);
void orientationLine(const platform::Json& line, OutputWriter& out);

}  // namespace sim

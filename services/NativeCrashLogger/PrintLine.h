#pragma once
// The crash logger's lines on standard output, shared by its files.
#include <string>

#include "platform/log/LogSink.h"

namespace tessaly {

inline void printLine(const std::string& text) {
  platform::standardOutput("[NativeCrashLogger] " + text);
}

}  // namespace tessaly

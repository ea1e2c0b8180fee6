#pragma once
// The process information: the system's uptime in seconds, taken from the
// one Clock (so a manual clock moves it). Safe from any thread.
#include "platform/dispatch/Clock.h"

namespace platform {

class ProcessInfo {
public:
  static double systemUptime() { return std::chrono::duration<double>(Clock::uptime()).count(); }
};

}  // namespace platform

/*
 * Answers wall time and uptime either from the system clocks or from a manual clock kept in three
 * atomics. installManual stores the start wall time and zero uptime before it sets the flag. From
 * then on every reader takes wall time as the start plus the manual uptime. setManualUptime only
 * moves that uptime forward.
 */
#include "platform/dispatch/Clock.h"

#include <atomic>
#include <cmath>

#include "platform/dispatch/SaturatingTime.h"

namespace platform {
namespace {

std::atomic<bool> manual{false};
std::atomic<std::int64_t> manualStartWallMs{0};
std::atomic<std::int64_t> manualUptimeNs{0};
const auto realStart = std::chrono::steady_clock::now();

}  // namespace

std::int64_t Clock::nowMs() {
  // The nanoseconds are truncated to whole milliseconds: a start of 1000 with an uptime of
  // 2,500,000 ns gives 1002. The saturating add holds the result at the 64-bit maximum.
  if (manual.load()) return saturatingAdd(manualStartWallMs.load(), manualUptimeNs.load() / 1'000'000);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double Clock::nowSeconds() {
  if (manual.load()) {
    return static_cast<double>(manualStartWallMs.load()) / 1000.0 + static_cast<double>(manualUptimeNs.load()) / 1e9;
  }
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Duration Clock::uptime() {
  if (manual.load()) return Duration(manualUptimeNs.load());
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - realStart);
}

void Clock::installManual(std::int64_t startWallMs) {
  manualStartWallMs.store(startWallMs);
  manualUptimeNs.store(0);
  // The flag is stored last, so a reader that sees it true also sees the new start and the zeroed
  // uptime.
  manual.store(true);
}

bool Clock::isManual() { return manual.load(); }

void Clock::setManualUptime(Duration uptime) {
  std::int64_t target = uptime.count();
  std::int64_t current = manualUptimeNs.load();
  // On failure compare_exchange_weak reloads current. The loop stops once our store succeeds or
  // another thread has stored a value at or past target.
  while (target > current && !manualUptimeNs.compare_exchange_weak(current, target)) {
  }
}

// Goes through seconds as a double so that it follows the same truncation rule as
// millisecondsFromSeconds.
std::int64_t currentTimeMs() { return millisecondsFromSeconds(Clock::nowSeconds()); }

}  // namespace platform

// colorFromHex on any text, and the render clock's countdown arithmetic on
// any two instants: the first 16 bytes are "now" and the end, the rest is
// the hex text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/RenderClock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t instants[2] = {0, 0};
  const std::size_t head = size < sizeof instants ? size : sizeof instants;
  std::memcpy(instants, data, head);
  tickerlet::colorFromHex(std::string_view(reinterpret_cast<const char*>(data) + head, size - head));
  tickerlet::colorFromHex(std::string_view(reinterpret_cast<const char*>(data), size));

  const tickerlet::ScopedRenderTime renderTime(instants[0]);
  if (tickerlet::currentDateMs() != instants[0]) std::abort();
  const std::int64_t seconds = tickerlet::secondsUntil(instants[1]);
  const auto interval = tickerlet::countdownInterval(instants[1]);
  // A countdown never runs backwards.
  if (interval.endMs < interval.startMs) std::abort();
  if (seconds > 0 && interval.endMs == interval.startMs) std::abort();
  return 0;
}

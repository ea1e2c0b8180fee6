// The extension's whole path from the content state's text to the JSON it
// prints: decoding, the choice of presentation and every view. Each input is
// drawn once, on the surface and with the staleness its length picks, so
// that the four combinations share the runs instead of multiplying the cost
// of each (a render under the sanitizers is the bulk of a run).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tickerlet/RenderPresentation.h"
#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const liveactivity::WidgetAttributes::ContentState state{std::string(reinterpret_cast<const char*>(data), size)};
  constexpr std::int64_t kNowMs = 1'767'225'600'000;
  const auto staleness = size % 2 == 0 ? tickerlet::Staleness::Active : tickerlet::Staleness::Stale;
  const auto surface =
      size / 2 % 2 == 0 ? platform::view::ActivitySurface::LockScreen : platform::view::ActivitySurface::DynamicIsland;
  platform::writeJson(tickerlet::renderPresentation(state, staleness, surface, kNowMs));
  platform::LogSink::system().clear();
  return 0;
}

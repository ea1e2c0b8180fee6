// The extension's whole path from the content state's text to the JSON it
// prints: decoding, the choice of presentation and every view, on both
// surfaces, active and stale.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tickerlet/RenderPresentation.h"
#include "platform/log/LogSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tickerlet::WidgetAttributes::ContentState state{std::string(reinterpret_cast<const char*>(data), size)};
  constexpr std::int64_t kNowMs = 1'767'225'600'000;
  for (const auto staleness : {tickerlet::Staleness::Active, tickerlet::Staleness::Stale}) {
    for (const auto surface : {platform::view::ActivitySurface::LockScreen, platform::view::ActivitySurface::DynamicIsland}) {
      platform::writeJson(tickerlet::renderPresentation(state, staleness, surface, kNowMs));
    }
  }
  platform::LogSink::system().clear();
  return 0;
}

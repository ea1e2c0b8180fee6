// The crash logger's state file as the next start reads it: any text that
// decodes must encode to a state that decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Json.h"
#include "services/NativeCrashLogger/ReporterState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  const auto state = tessaly::ReporterState::decode(*json);
  if (!state) return 0;
  const auto written = platform::writeJson(state->encode());
  const auto reread = platform::parseJson(written);
  if (!reread) std::abort();
  const auto again = tessaly::ReporterState::decode(*reread);
  if (!again || platform::writeJson(again->encode()) != written) std::abort();
  return 0;
}

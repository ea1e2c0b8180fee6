// The framework's reading of an activity-state text and its validation, as
// "start" and "update" run them on JavaScript's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ActivityController/ActivityKind.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ContentValidation.h"
#include "platform/log/LogSink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = tessaly::decodeActivityState(text);
  tessaly::activityGroup(state);
  tessaly::activityGroupOfContent(text);
  if (state) {
    tessaly::activityKind(*state);
    const auto now = platform::Date::fromMilliseconds(1'767'225'600'000);
    for (const auto require : {tessaly::RequireSeries::no, tessaly::RequireSeries::yes}) {
      tessaly::validateState(*state, now, require);
    }
  }
  // The sinks keep every line; a long run must not grow without bound.
  platform::LogSink::system().clear();
  return 0;
}

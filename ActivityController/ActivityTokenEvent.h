#pragma once
// The payloads of the event "onLiveActivityTokenEvent": string-keyed
// dictionaries whose values are all strings, "type" naming the kind.
#include <string>

#include "platform/modulehost/CallOutcome.h"

namespace tessaly {

inline constexpr const char* kTokenEventName = "onLiveActivityTokenEvent";

namespace ActivityTokenEvent {

platform::Value pushToStart(const std::string& token);
platform::Value update(const std::string& token, const std::string& activityId);
platform::Value started(const std::string& activityId, const std::string& data);
// `state` is "ended" or "dismissed".
platform::Value ended(const std::string& activityId, const std::string& state);
platform::Value restarted(const std::string& activityId, const std::string& previousActivityId,
                          const std::string& data);
platform::Value leaveStarted(const std::string& activityId, const std::string& data);

}  // namespace ActivityTokenEvent

}  // namespace tessaly

/*
 * Builds each event payload as one flat dictionary whose type field names the event; every other
 * value is passed through as given.
 */
#include "ActivityController/ActivityTokenEvent.h"

namespace tessaly::ActivityTokenEvent {

platform::Value pushToStart(const std::string& token) { return {{"type", "pushToStart"}, {"token", token}}; }

// Unlike a push-to-start token, an update token belongs to one activity, so its id goes with it.
platform::Value update(const std::string& token, const std::string& activityId) {
  return {{"type", "update"}, {"token", token}, {"activityId", activityId}};
}

platform::Value started(const std::string& activityId, const std::string& data) {
  return {{"type", "started"}, {"activityId", activityId}, {"data", data}};
}

// state is copied through unchecked; its callers pass ended or dismissed.
platform::Value ended(const std::string& activityId, const std::string& state) {
  return {{"type", "ended"}, {"activityId", activityId}, {"state", state}};
}

platform::Value restarted(const std::string& activityId, const std::string& previousActivityId,
                          const std::string& data) {
  // Both ids are sent so the replaced activity can be matched with the one that took its place.
  return {{"type", "restarted"}, {"activityId", activityId}, {"previousActivityId", previousActivityId}, {"data", data}};
}

platform::Value leaveStarted(const std::string& activityId, const std::string& data) {
  return {{"type", "leaveStarted"}, {"activityId", activityId}, {"data", data}};
}

}  // namespace tessaly::ActivityTokenEvent

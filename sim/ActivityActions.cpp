// The system's and the user's side of live activities, for "activity" lines.
#include <cctype>

#include "platform/activitykit/ActivityCenter.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"
#include "sim/ActivityActions.h"

namespace sim {
using platform::ActivityCenter;
using platform::Json;

namespace {

// The attributes type named for every remote start and every push-to-start token.
constexpr const char* kAttributesType = "WidgetAttributes";

platform::PushToken tokenFromHex(const std::string& hex) {
  // Empty or odd-length text is refused before any byte is read, so hex[i + 1] is always in range.
  if (hex.empty() || hex.size() % 2 != 0) throw ScenarioError("\"hex\" must be an even number of hex digits");
  platform::PushToken bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
      throw ScenarioError("\"hex\" must be hex digits");
    }
    // Both characters are checked hex digits, so stoi reads the pair as one byte from 0 to 255;
    // e.g. "0aFF" gives the bytes 10 and 255.
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

constexpr const char* kPushTooLarge = "the system dropped the push: its content state is over 4096 bytes once encoded";

// The content state a push carries: the activity-state JSON text in "data",
// given in the scenario as text or as an object.
Json pushedContentState(const Json& options) {
  auto it = options.find("data");
  if (it == options.end() || !(it->is_string() || it->is_object())) {
    throw ScenarioError("\"data\" must be the activity state, as JSON text or an object");
  }
  // Text is passed on as it is, and an object is first written to JSON text, so "data" always
  // holds a string.
  return Json{{"data", it->is_string() ? it->get<std::string>() : platform::writeJson(*it)}};
}

std::optional<platform::Date> staleDateField(const Json& options) {
  auto ms = integerField(options, "staleDate");
  // Without an integer "staleDate", the push carries no stale date.
  if (!ms) return std::nullopt;
  return platform::Date::fromMilliseconds(*ms);
}

}  // namespace

void activityAction(const Json& options) {
  const std::string action = requiredString(options, "action");
  const auto id = stringField(options, "id");
  auto& center = ActivityCenter::shared();
  if (action == "dismiss") {
    // dismiss and endBySystem return what they affected, and an empty result fails the line.
    if (center.dismiss(id).empty()) throw ScenarioError("no activity to dismiss");
  } else if (action == "end") {
    if (center.endBySystem(id).empty()) throw ScenarioError("no running activity to end");
  } else if (action == "pushStart") {
    const Json state = pushedContentState(options);
    if (!center.pushStart(kAttributesType, Json::object(), state, staleDateField(options))) {
      // The error text is chosen by size: a state within the encoded bound is reported as a
      // refusal, and a larger one as the 4096-byte drop.
      throw ScenarioError(platform::fitsEncodedContentStateBound(state) ? "the system refused the remote start" : kPushTooLarge);
    }
  } else if (action == "pushUpdate") {
    const Json state = pushedContentState(options);
    if (!center.pushUpdate(id, state, staleDateField(options))) {
      throw ScenarioError(platform::fitsEncodedContentStateBound(state) ? "no running activity to update" : kPushTooLarge);
    }
  } else if (action == "token") {
    if (!center.setPushToken(id, tokenFromHex(requiredString(options, "hex")))) {
      throw ScenarioError("no running activity for the token");
    }
  } else if (action == "pushToStartToken") {
    // Nothing is checked here: the token is set for the attributes type whether or not any
    // activity runs.
    center.setPushToStartToken(kAttributesType, tokenFromHex(requiredString(options, "hex")));
  } else if (action == "authorization") {
    auto enabled = boolField(options, "enabled");
    // Without a value from boolField the line fails rather than taking a default.
    if (!enabled) throw ScenarioError("\"enabled\" is required");
    center.setActivitiesEnabled(*enabled);
  } else {
    throw ScenarioError("unknown activity action " + action);
  }
}

}  // namespace sim

/*
 * Test fixture for the ActivityController module. prepare sets the device's system version and
 * makes a module host, a JavaScript handle that records all events, and a new module; launch also
 * registers the module and settles. call sends "ActivityController.<function>" through the handle
 * and settles the environment before reading the outcome. The other helpers filter the recorded
 * token events, read activities straight from the shared ActivityCenter, and build content-state
 * JSON or activities without going through the module.
 */
#pragma once
// A module host with the ActivityController module, listened to as the
// JavaScript layer would, on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ActivityController/ActivityControllerModule.h"
#include "platform/activitykit/ActivityCenter.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Device.h"

namespace tessaly::testing {

// The manual clock's starting time in milliseconds.
inline constexpr std::int64_t kNowMs = platform::testing::kDefaultStartMs;

inline std::string countdownState(const std::string& seriesId, std::int64_t nextReleaseTs,
                                  std::optional<std::int64_t> createdAt = std::nullopt) {
  // For example, countdownState("s1", 5000) gives a countdown whose series has id "s1", title
  // "Title s1" and nextReleaseTs 5000. createdAt is added only when it is given.
  platform::Json state{{"type", "countdown"},
                       {"series", {{"seriesId", seriesId}, {"title", "Title " + seriesId}, {"nextReleaseTs", nextReleaseTs}}}};
  if (createdAt) state["createdAt"] = *createdAt;
  return state.dump();
}

inline std::string rewardState(std::optional<std::int64_t> createdAt = std::nullopt) {
  platform::Json state{{"type", "reward"}};
  if (createdAt) state["createdAt"] = *createdAt;
  return state.dump();
}

inline const std::string kType(liveactivity::WidgetAttributes::kTypeName);

// Returns a copy of the first activity with a matching id, or nullopt when none matches.
inline std::optional<ActivityControllerModule::LiveActivity> liveActivity(const std::string& id) {
  for (auto& activity : ActivityControllerModule::LiveActivity::activities()) {
    if (activity.id() == id) return activity;
  }
  return std::nullopt;
}

// Makes an activity as the system would for another process of the app.
inline std::string requestDirectly(const std::string& text) {
  // Returns the id that ActivityCenter gives the new activity, whose content state is encoded from
  // text.
  return platform::ActivityCenter::shared().request(std::string(liveactivity::WidgetAttributes::kTypeName),
                                                    platform::Json::object(),
                                                    {liveactivity::WidgetAttributes::ContentState{text}.encode(), std::nullopt, 0},
                                                    platform::PushType::Token);
}

class ActivityControllerTest : public ::testing::Test {
protected:
  void launch(const std::string& systemVersion = "17.4") {
    prepare(systemVersion);
    host_->registerModule(module_);
    // Settling lets the work queued by registration finish before a test makes its first call.
    env_.settle();
  }

  // Everything but the module's registration.
  void prepare(const std::string& systemVersion = "17.4") {
    platform::Device::current().setSystemVersion(systemVersion);
    host_ = platform::ModuleHost::make();
    js_ = std::make_unique<platform::JavaScriptHandle>(host_);
    js_->listenToAllEvents();
    module_ = std::make_shared<ActivityControllerModule>();
  }

  platform::CallOutcome call(const std::string& function, platform::Json args = platform::Json::array()) {
    auto pending = js_->call("ActivityController." + function, args);
    env_.settle();
    // A call left unsettled records a failure and yields a rejected outcome with code "TEST", so
    // the test keeps running instead of reading an empty optional.
    EXPECT_TRUE(pending->isSettled()) << function;
    return pending->outcome().value_or(platform::CallOutcome::rejected("TEST", "not settled"));
  }

  platform::Json resolved(const std::string& function, platform::Json args = platform::Json::array()) {
    const auto outcome = call(function, std::move(args));
    EXPECT_EQ(outcome.kind, platform::CallOutcome::Kind::Resolved) << function << ": " << outcome.message;
    return outcome.value;
  }

  std::vector<platform::Json> tokenEvents(const std::string& type = "") const {
    std::vector<platform::Json> bodies;
    for (const auto& event : js_->events("ActivityController", "onLiveActivityTokenEvent")) {
      // An empty type keeps every event body. Otherwise only bodies whose "type" equals it are
      // kept.
      if (type.empty() || event.body.value("type", "") == type) bodies.push_back(event.body);
    }
    return bodies;
  }

  std::vector<platform::Json> eventsFor(const std::string& type, const std::string& activityId) const {
    std::vector<platform::Json> bodies;
    for (auto& body : tokenEvents(type)) {
      if (body.value("activityId", "") == activityId) bodies.push_back(body);
    }
    return bodies;
  }

  static platform::ActivitySnapshot snapshot(const std::string& id) {
    auto found = platform::ActivityCenter::shared().snapshot(id);
    // A missing id records a failure and returns a default-constructed snapshot.
    EXPECT_TRUE(found.has_value()) << id;
    return found.value_or(platform::ActivitySnapshot{});
  }

  platform::testing::TestEnvironment env_;
  std::shared_ptr<platform::ModuleHost> host_;
  std::unique_ptr<platform::JavaScriptHandle> js_;
  std::shared_ptr<ActivityControllerModule> module_;
};

}  // namespace tessaly::testing

// Leaving the app: old show activities are replaced, the armed text is started.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ActivityControllerFixture.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"

namespace tessaly::testing {
namespace {

using platform::ActivityCenter;
using platform::Json;
using platform::SystemEvents;

class LeaveActionsTest : public ActivityControllerTest {
protected:
  void leave() {
    SystemEvents::resignActive();
    env_.settle();
  }
  void comeBack() {
    SystemEvents::becomeActive();
    env_.settle();
  }
  void arm(bool restart, Json pending = nullptr) {
    EXPECT_EQ(resolved("setLeaveActions", Json::array({restart, pending})), true);
  }
  // Ends every activity, so that each case starts from an empty screen.
  void clearActivities() {
    ActivityCenter::shared().dismiss();
    env_.settle();
  }
  std::string runningOne(const std::string& text) {
    const std::string id = requestDirectly(text);
    env_.settle();
    return id;
  }
  static Json contentOf(const std::string& id) { return Json::parse(snapshot(id).content.state.at("data").get<std::string>()); }
};

std::string showState(Json fields = Json::object()) {
  Json state{{"series", {{"seriesId", "s1"}, {"title", "Title"}, {"nextReleaseTs", kNowMs + 3'600'000}}}};
  state.update(fields);
  return state.dump();
}

TEST_F(LeaveActionsTest, onlyShowActivitiesOfTenMinutesOrMoreAreReplaced) {
  struct Case {
    const char* name;
    std::string text;
    bool replaced;
  };
  const Case cases[] = {
      {"599,999 ms old", showState({{"createdAt", kNowMs - 599'999}}), false},
      {"600,000 ms old", showState({{"createdAt", kNowMs - 600'000}}), true},
      {"no createdAt", showState(), true},
      {"created in the future", showState({{"createdAt", kNowMs + 1}}), false},
      {"age beyond 64 bits", showState({{"createdAt", INT64_MIN}}), true},
      {"continue watching", showState({{"type", "continue_watching"}}), true},
      {"reward", rewardState(), false},
      {"reward, old", rewardState(kNowMs - 3'600'000), false},
  };
  launch();
  arm(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = runningOne(c.text);
    leave();
    const auto restarted = tokenEvents("restarted");
    ASSERT_EQ(restarted.size(), c.replaced ? 1u : 0u);
    if (c.replaced) {
      const std::string fresh = restarted[0]["activityId"];
      EXPECT_EQ(restarted[0]["previousActivityId"], old);
      Json expected = Json::parse(c.text);
      expected["createdAt"] = kNowMs;
      expected["initiatedBy"] = "app";
      EXPECT_EQ(Json::parse(restarted[0]["data"].get<std::string>()), expected);
      EXPECT_EQ(contentOf(fresh), expected);
      EXPECT_EQ(snapshot(old).state, platform::ActivityLifecycleState::Dismissed);
      EXPECT_EQ(eventsFor("ended", old).size(), 1u);
      EXPECT_TRUE(eventsFor("ended", fresh).empty());
    } else {
      EXPECT_EQ(snapshot(old).state, platform::ActivityLifecycleState::Active);
    }
    comeBack();
    clearActivities();
    js_->clearEvents();
  }
}

TEST_F(LeaveActionsTest, replacedCountdownsWhoseUnlockTimeHasComeAreForceUnlocked) {
  struct Case {
    const char* name;
    Json fields;
    bool forceUnlocked;
  };
  const Case cases[] = {
      {"unlock now", {{"series", {{"seriesId", "s"}, {"title", "T"}, {"nextReleaseTs", kNowMs}}}}, true},
      {"unlock past", {{"series", {{"seriesId", "s"}, {"title", "T"}, {"nextReleaseTs", kNowMs - 1}}}}, true},
      {"no unlock time", {{"series", {{"seriesId", "s"}, {"title", "T"}}}}, true},
      {"no series", {{"series", nullptr}}, true},
      {"unlock ahead", {{"series", {{"seriesId", "s"}, {"title", "T"}, {"nextReleaseTs", kNowMs + 1}}}}, false},
      {"already unlocked", {{"forceUnlocked", true}, {"series", {{"nextReleaseTs", kNowMs - 1}}}}, true},
      {"continue watching, past",
       {{"type", "continue_watching"}, {"series", {{"seriesId", "s"}, {"title", "T"}, {"nextReleaseTs", 1}}}},
       false},
  };
  launch();
  arm(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runningOne(showState(c.fields));
    leave();
    const auto restarted = tokenEvents("restarted");
    ASSERT_EQ(restarted.size(), 1u);
    const std::string fresh = restarted[0]["activityId"];
    const Json content = contentOf(fresh);
    EXPECT_EQ(content.value("forceUnlocked", false), c.forceUnlocked);
    const auto stale = snapshot(fresh).content.staleDate;
    if (c.name == std::string("unlock ahead")) {
      ASSERT_TRUE(stale.has_value());
      EXPECT_EQ(*stale, platform::Date::fromMilliseconds(kNowMs + 1));
    } else {
      EXPECT_FALSE(stale.has_value());
    }
    comeBack();
    clearActivities();
    js_->clearEvents();
  }
}

TEST_F(LeaveActionsTest, leavingStraightForTheBackgroundRunsTheActions) {
  launch();
  arm(true);
  runningOne(showState());
  comeBack();
  SystemEvents::enterBackground();  // from active: the phone resigns active on the way
  env_.settle();
  EXPECT_EQ(tokenEvents("restarted").size(), 1u);
}

TEST_F(LeaveActionsTest, oneLeaveRunsTheActionsOnceUntilTheAppIsActiveAgain) {
  launch();
  arm(true);
  runningOne(showState());
  // Both the scene and the application notification arrive for one leave.
  leave();
  ASSERT_EQ(tokenEvents("restarted").size(), 1u);
  // Old enough to be replaced again, were the actions to run a second time.
  env_.advanceMs(600'000);
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActiveNotification);
  platform::NotificationCenter::defaultCenter().post(platform::kSceneWillDeactivateNotification);
  env_.settle();
  EXPECT_EQ(tokenEvents("restarted").size(), 1u);

  // The restart flag is never reset: the next leave replaces the new one once
  // it is old enough.
  comeBack();
  env_.advanceMs(600'000);
  leave();
  EXPECT_EQ(tokenEvents("restarted").size(), 2u);
}

TEST_F(LeaveActionsTest, switchedOffActivitiesKeepTheArmedTextAndTheLeaveCounts) {
  launch();
  arm(false, rewardState());
  ActivityCenter::shared().setActivitiesEnabled(false);
  leave();
  EXPECT_EQ(module_->pendingLeaveStart(), rewardState());
  ActivityCenter::shared().setActivitiesEnabled(true);
  leave();  // still the same leave
  EXPECT_TRUE(tokenEvents("leaveStarted").empty());
  comeBack();
  leave();
  EXPECT_EQ(tokenEvents("leaveStarted").size(), 1u);
  EXPECT_EQ(module_->pendingLeaveStart(), std::nullopt);
}

TEST_F(LeaveActionsTest, theArmedTextStartsUnlessItsGroupRuns) {
  struct Case {
    const char* name;
    std::optional<std::string> running;
    std::string armed;
    bool started;
  };
  const Case cases[] = {
      {"reward while a reward runs", rewardState(kNowMs - 5), rewardState(), false},
      {"reward while a countdown runs", showState(), rewardState(), true},
      {"countdown while a countdown runs", showState(), showState(), false},
      {"countdown while an undecodable text runs", std::string("not json"), showState(), true},
      {"countdown on an empty screen", std::nullopt, showState(), true},
      {"countdown that cannot be shown", std::nullopt, showState({{"series", {{"title", "no id"}}}}), false},
      {"not json", std::nullopt, "{\"type\":", false},
      {"reward end beyond 64 bits", std::nullopt,
       Json{{"type", "reward"}, {"reward", {{"timerDurationMs", INT64_MAX}}}}.dump(), false},
  };
  launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.running) runningOne(*c.running);
    arm(false, c.armed);
    leave();
    const auto started = tokenEvents("leaveStarted");
    ASSERT_EQ(started.size(), c.started ? 1u : 0u);
    // Started or refused for good: either way the text is done with.
    EXPECT_EQ(module_->pendingLeaveStart(), std::nullopt);
    if (c.started) {
      const std::string id = started[0]["activityId"];
      Json expected = Json::parse(c.armed);
      expected["createdAt"] = kNowMs;
      expected["initiatedBy"] = "app";
      EXPECT_EQ(contentOf(id), expected);
      EXPECT_EQ(Json::parse(started[0]["data"].get<std::string>()), expected);
      EXPECT_TRUE(eventsFor("ended", id).empty());
    }
    comeBack();
    clearActivities();
    js_->clearEvents();
  }
}

TEST_F(LeaveActionsTest, anArmedRewardObjectGetsItsEndTime) {
  launch();
  // The "type" plays no part: a countdown that carries a reward object too.
  Json armed = Json::parse(showState({{"reward", {{"timerDurationMs", 5000.75}, {"label", "x"}}}}));
  arm(false, armed.dump());
  leave();
  const auto started = tokenEvents("leaveStarted");
  ASSERT_EQ(started.size(), 1u);
  const Json content = contentOf(started[0]["activityId"]);
  EXPECT_EQ(content["reward"]["timerEndTs"], kNowMs + 5000);
  EXPECT_EQ(content["reward"]["label"], "x");
}

TEST_F(LeaveActionsTest, aRefusedRequestIsLoggedAndTriedOnTheNextLeave) {
  launch();
  auto logged = [](const std::string& line) {
    const auto lines = platform::LogSink::debug().lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  arm(true, rewardState());
  const std::string old = runningOne(showState());
  ActivityCenter::shared().setRequestError("no room");
  leave();
  EXPECT_TRUE(logged("Failed to restart live activity " + old + ": no room"));
  EXPECT_TRUE(logged("Failed to start the armed live activity: no room"));
  EXPECT_EQ(snapshot(old).state, platform::ActivityLifecycleState::Active);
  EXPECT_EQ(module_->pendingLeaveStart(), rewardState());

  ActivityCenter::shared().setRequestError(std::nullopt);
  comeBack();
  leave();
  EXPECT_EQ(tokenEvents("leaveStarted").size(), 1u);
  EXPECT_EQ(tokenEvents("restarted").size(), 1u);
  EXPECT_EQ(module_->pendingLeaveStart(), std::nullopt);
}

TEST_F(LeaveActionsTest, belowSixteenTwoALeaveDoesNothing) {
  launch("16.1");
  arm(true, rewardState());
  leave();
  EXPECT_TRUE(tokenEvents().empty());
  EXPECT_TRUE(ActivityCenter::shared().snapshots().empty());
}

TEST_F(LeaveActionsTest, theObserversLiveFromCreateToDestroy) {
  const auto before = platform::NotificationCenter::defaultCenter().observerCount();
  launch();
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(), before + 4);
  arm(false, rewardState());
  host_->destroy();
  env_.settle();
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(), before);
  leave();
  EXPECT_TRUE(ActivityCenter::shared().snapshots().empty());
}

}  // namespace
}  // namespace tessaly::testing

namespace tessaly::testing {
namespace {

TEST_F(LeaveActionsTest, aTextArmedDuringTheLeaveStaysArmed) {
  launch();
  arm(false, rewardState());
  const std::string newer = showState();
  // The leave's own event is sent on the main thread between the armed start
  // and the clearing; "setLeaveActions" runs meanwhile on the call queue.
  auto subscription = host_->addEventListener("ActivityController", [&](const platform::ModuleEvent& event) {
    if (event.body.value("type", "") != "leaveStarted") return;
    auto pending = host_->call("ActivityController", "setLeaveActions", Json::array({false, newer}));
    for (int spins = 0; !pending->isSettled() && spins < 10'000'000; ++spins) std::this_thread::yield();
  });
  leave();
  EXPECT_EQ(tokenEvents("leaveStarted").size(), 1u);
  EXPECT_EQ(module_->pendingLeaveStart(), newer);
}

}  // namespace
}  // namespace tessaly::testing

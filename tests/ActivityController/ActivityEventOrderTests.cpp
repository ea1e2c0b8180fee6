// The order of one activity's events: "ended" comes last and once, and the
// update for the current token comes before it.
#include "ActivityController/CoverDownloadReports.h"
#include "ActivityControllerFixture.h"

namespace tessaly::testing {
namespace {

using platform::ActivityCenter;
using platform::Json;
using LiveActivity = ActivityControllerModule::LiveActivity;

std::vector<std::string> typesFor(const std::vector<Json>& events, const std::string& id) {
  std::vector<std::string> types;
  for (const auto& body : events) {
    if (body.value("activityId", "") == id) types.push_back(body.at("type"));
  }
  return types;
}

TEST_F(ActivityControllerTest, aRemoteStartDismissedAtOnceEndsWithItsEnd) {
  launch();
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    auto id = ActivityCenter::shared().pushStart(kType, Json::object(),
                                                 liveactivity::WidgetAttributes::ContentState{rewardState(i)}.encode());
    ASSERT_TRUE(id);
    ActivityCenter::shared().dismiss(*id);  // no settling in between
    ids.push_back(*id);
  }
  env_.settle();
  const auto events = tokenEvents();
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const auto types = typesFor(events, id);
    if (types.empty()) continue;  // dismissed before the watch saw it arrive
    EXPECT_EQ(types.back(), "ended");
    EXPECT_EQ(std::count(types.begin(), types.end(), "ended"), 1);
  }
}

TEST_F(ActivityControllerTest, aDismissedActivityIsReportedOnceWithItsTokenFirst) {
  // Dismissed before the module watches arrivals, so that no watch can see it
  // running.
  const std::string id = requestDirectly(rewardState());
  ActivityCenter::shared().dismiss(id);
  auto activity = *liveActivity(id);
  launch();
  module_->observeActivity(activity);
  module_->observeActivity(activity);
  env_.settle();
  module_->observeActivity(activity);
  env_.settle();
  EXPECT_EQ(typesFor(tokenEvents(), id), (std::vector<std::string>{"update", "ended"}));
  EXPECT_EQ(eventsFor("ended", id), (std::vector<Json>{Json{{"type", "ended"}, {"activityId", id}, {"state", "dismissed"}}}));
}

TEST_F(ActivityControllerTest, nothingOfAnActivityIsSentAfterItsEnd) {
  launch();
  const std::string id = resolved("start", Json::array({rewardState(1)})).at("id");
  ActivityCenter::shared().endBySystem(id);
  env_.settle();
  module_->observeActivity(*liveActivity(id));  // ended, still listed: watched no more
  resolved("startPushTokenObservers");
  ActivityCenter::shared().dismiss(id);
  env_.settle();
  const auto types = typesFor(tokenEvents(), id);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.back(), "ended");
  EXPECT_EQ(std::count(types.begin(), types.end(), "ended"), 1);
}

TEST_F(ActivityControllerTest, anOldInstancesDestroyHookLeavesTheNewInstancesReportCallback) {
  launch();
  auto oldHost = host_;
  launch();  // a new host and module before the old one is destroyed
  oldHost->destroy();
  CoverDownloadReports::shared().record(
      CoverDownloadReport(CoverDownloadTrigger::launch, CoverDownloadOutcome::downloaded));
  env_.settle();
  EXPECT_EQ(js_->events("ActivityController", "onCoverDownloadReport").size(), 1u);
  host_->destroy();
  CoverDownloadReports::shared().record(
      CoverDownloadReport(CoverDownloadTrigger::launch, CoverDownloadOutcome::downloaded));
  env_.settle();
  EXPECT_EQ(js_->events("ActivityController", "onCoverDownloadReport").size(), 1u);
}

}  // namespace
}  // namespace tessaly::testing

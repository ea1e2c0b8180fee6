/*
 * Tests how the activity controller module rewrites a remote cover URL in an activity's state into
 * a local file name after downloading it from a loopback CoverServer. Each test starts activities
 * with coverState, settles the environment, and then checks the started events, the stored content
 * state, the log lines and the download reports. Held or stalling server replies let a test
 * update, end or duplicate an activity while its download waits. The background transfer service
 * finishes deferred downloads, and their delivery asks for another scan. The last tests cover the
 * saveImageToSharedGroup call and its refusal on older systems.
 */
#include "ActivityControllerFixture.h"
#include "ActivityController/AppGroup.h"
#include "ActivityController/CoverDownloadReports.h"
#include "ActivityController/CoverStore.h"
#include "tests/support/CoverServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/net/BackgroundTransferService.h"

namespace tessaly::testing {
namespace {

using platform::Json;
using Behaviour = CoverServer::Behaviour;

// A countdown state whose series.cover is the given text. Its other fields show that rewriting the
// cover keeps the rest of the JSON, and createdAt lets tests make one state newer than another for
// the duplicate check.
std::string coverState(const std::string& cover, std::int64_t createdAt = 1500) {
  return Json{{"type", "countdown"},
              {"createdAt", createdAt},
              {"extra", {{"kept", true}}},
              {"series", {{"seriesId", "s1"}, {"title", "T"}, {"nextReleaseTs", kNowMs + 3'600'000}, {"cover", cover}}}}
      .dump();
}

class CoverScanTest : public ActivityControllerTest {
protected:
  CoverScanTest() {
    // Creates the app-group container that downloaded covers are saved into, and reports system
    // version 17.4 so that live activities are available.
    std::filesystem::create_directories(platform::Sandbox::appGroupContainer(appGroupIdentifier()));
    CoverStore::shared().setTimeouts(1.5, 5.0);
    platform::BackgroundTransferService::shared().setTimeouts(1.5, 5.0);
    platform::Device::current().setSystemVersion("17.4");
  }

  ~CoverScanTest() override {
    // Release held replies first, so the pending transfers can finish instead of waiting on a
    // server that never answers.
    server_.releaseStalls();
    platform::BackgroundTransferService::shared().performPendingTransfers();
  }

  // The fixture's launch without its settle, for tests whose server holds a
  // request open (a held download is work that does not settle).
  void launchHeld() {
    host_ = platform::ModuleHost::make();
    js_ = std::make_unique<platform::JavaScriptHandle>(host_);
    js_->listenToAllEvents();
    module_ = std::make_shared<ActivityControllerModule>();
    host_->registerModule(module_);
  }

  // Filters the shared log by fileName. Reports without that field read as "", so they only match
  // an empty name.
  static std::vector<Json> reportsFor(const std::string& fileName) {
    std::vector<Json> found;
    for (auto& r : CoverDownloadReports::shared().loadReports()) {
      if (r.value("fileName", "") == fileName) found.push_back(r);
    }
    return found;
  }

  // An activity whose cover download is deferred and then finished, and
  // delivered, by the background transfer service.
  std::string activityWithACoverSavedInBackground() {
    // StallOnce makes the in-app download stall and be deferred. The first settle lets that
    // happen, performPendingTransfers fetches the image in the background, and the second settle
    // runs the delivery and the scan it asks for.
    server_.set("/covers/late.png", {Behaviour::StallOnce, 200, "image/png", pngBytes(6, 6)});
    const std::string id = requestDirectly(coverState(server_.url("/covers/late.png")));
    env_.settle();
    platform::BackgroundTransferService::shared().performPendingTransfers();
    env_.settle();
    return id;
  }

  // Reads series.cover from the content state the activity currently holds.
  static std::string coverOf(const std::string& id) {
    auto content = liveactivity::WidgetAttributes::ContentState::decode(snapshot(id).content.state);
    return platform::parseJson(content.value().data).value()["series"]["cover"].get<std::string>();
  }

  CoverServer server_;
};

TEST_F(CoverScanTest, anArrivingActivityWithARemoteCoverIsMadeLocal) {
  launch();
  server_.reply("/covers/b.jpg", jpegBytes(16, 16), "image/jpeg");
  std::vector<std::string> debug;
  auto logs = platform::LogSink::addGlobalListener([&](platform::LogSinkKind, const std::string& line) { debug.push_back(line); });
  const std::string before = coverState(server_.url("/covers/b.jpg"));
  const std::string id = requestDirectly(before);
  const auto staleBefore = snapshot(id).content.staleDate;
  env_.settle();

  const auto started = eventsFor("started", id);
  // Two started events: the first carries the state as requested, the second the same JSON with
  // only the cover replaced by "b.jpg". The stale date is left as it was.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0]["data"], before);
  Json expected = *platform::parseJson(before);
  expected["series"]["cover"] = "b.jpg";
  EXPECT_EQ(*platform::parseJson(started[1]["data"].get<std::string>()), expected);
  EXPECT_EQ(coverOf(id), "b.jpg");
  EXPECT_EQ(snapshot(id).content.staleDate, staleBefore);
  EXPECT_DOUBLE_EQ(snapshot(id).content.relevanceScore, 1.5);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Localized remote cover for activity " + id), debug.end());
  // The report names the activity_started trigger and the activity's id.
  EXPECT_EQ(reportsFor("b.jpg").front()["trigger"], "activity_started");
  EXPECT_EQ(reportsFor("b.jpg").front()["activityId"], id);
}

TEST_F(CoverScanTest, coversThatAreNotRemoteAreLeftAlone) {
  launch();
  server_.reply("/covers/c.png", pngBytes(4, 4));
  // An uppercase HTTP scheme, ftp, a bare file name and the empty text are all left alone: there
  // is no request, no second started event and no report.
  const std::string covers[] = {"HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/covers/c.png",
                                "ftp://127.0.0.1/covers/c.png", "c.png", ""};
  std::int64_t createdAt = 1000;
  for (const auto& cover : covers) {
    SCOPED_TRACE(cover);
    // Newer each time, so the duplicate check keeps it.
    const std::string id = requestDirectly(coverState(cover, ++createdAt));
    env_.settle();
    EXPECT_EQ(eventsFor("started", id).size(), 1u);
    EXPECT_EQ(coverOf(id), cover);
  }
  EXPECT_EQ(server_.requests("/covers/c.png"), 0);
  EXPECT_TRUE(CoverDownloadReports::shared().loadReports().empty());
}

TEST_F(CoverScanTest, aCoverChangedDuringTheDownloadIsNotRewritten) {
  launch();
  server_.set("/covers/d.png", {Behaviour::Hold, 200, "image/png", pngBytes(4, 4)});
  const std::string id = requestDirectly(coverState(server_.url("/covers/d.png")));
  // Wait until the server holds the request, so the update lands while the download is still
  // waiting.
  env_.runUntil([&] { return server_.requests("/covers/d.png") == 1; });

  auto update = js_->call("ActivityController.update",
                          Json::array({id, coverState(server_.url("/covers/other.png")), "no"}));
  env_.runUntil([&] { return update->isSettled(); });
  server_.releaseStalls();
  env_.settle();

  // The update's cover stands. The finished download is still reported as downloaded, but it does
  // not overwrite the newer state.
  EXPECT_EQ(coverOf(id), server_.url("/covers/other.png"));
  EXPECT_EQ(eventsFor("started", id).size(), 1u);
  EXPECT_EQ(reportsFor("d.png").front()["outcome"], "downloaded");
}

// The arrival loop waits in one activity's cover download while that
// activity becomes a second reward and another arrival starts and ends: that
// arrival's turn still runs the duplicate check.
TEST_F(CoverScanTest, anArrivalThatEndedBeforeItsTurnStillRunsTheDuplicateCheck) {
  launch();
  const std::string reward = requestDirectly(rewardState(100));
  env_.settle();
  server_.set("/covers/h.png", {Behaviour::Hold, 200, "image/png", pngBytes(4, 4)});
  const std::string show = requestDirectly(coverState(server_.url("/covers/h.png"), 2000));
  // The arrival of show waits in its held download. Meanwhile show is updated into a second
  // reward, and brief starts and is stopped before its turn comes.
  env_.runUntil([&] { return server_.requests("/covers/h.png") == 1; });

  auto update = js_->call("ActivityController.update", Json::array({show, rewardState(2000), "no"}));
  env_.runUntil([&] { return update->isSettled(); });
  auto start = js_->call("ActivityController.start", Json::array({countdownState("x", kNowMs + 60'000, 3000)}));
  env_.runUntil([&] { return start->isSettled(); });
  const std::string brief = start->outcome()->value.at("id");
  auto stop = js_->call("ActivityController.stop", Json::array({brief}));
  env_.runUntil([&] { return stop->isSettled() && !eventsFor("ended", brief).empty(); });
  server_.releaseStalls();
  env_.settle();

  int endingLines = 0;
  for (const auto& line : platform::LogSink::debug().lines()) {
    endingLines += line == "Ending duplicate live activity " + reward ? 1 : 0;
  }
  // After the release, the duplicate check ends the older reward exactly once and leaves show as
  // the only listed activity.
  EXPECT_EQ(endingLines, 1);
  EXPECT_EQ(snapshot(reward).state, platform::ActivityLifecycleState::Dismissed);
  const Json listed = resolved("listOfActivities");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], show);
  // Its own end was its last event: the check sent nothing for it.
  EXPECT_TRUE(eventsFor("started", brief).empty());
  EXPECT_EQ(tokenEvents().back(), (Json{{"type", "ended"}, {"activityId", reward}, {"state", "dismissed"}}));
}

TEST_F(CoverScanTest, anActivityEndedDuringTheDownloadIsNotUpdated) {
  launch();
  server_.set("/covers/e.png", {Behaviour::Hold, 200, "image/png", pngBytes(4, 4)});
  const std::string text = coverState(server_.url("/covers/e.png"));
  const std::string id = requestDirectly(text);
  env_.runUntil([&] { return server_.requests("/covers/e.png") == 1; });
  platform::ActivityCenter::shared().dismiss(id);
  server_.releaseStalls();
  env_.settle();

  EXPECT_TRUE(snapshot(id).updates.empty());
  EXPECT_EQ(eventsFor("started", id).size(), 1u);
  EXPECT_EQ(eventsFor("ended", id).size(), 1u);
}

TEST_F(CoverScanTest, backgroundRequestsDuringAPassGiveExactlyOneMorePass) {
  platform::Device::current().setSystemVersion("17.4");
  server_.set("/covers/held.png", {Behaviour::Hold, 200, "image/png", pngBytes(4, 4)});
  server_.reply("/covers/gone.png", "missing", "text/plain", 404);
  // Both activities exist before launchHeld, so the launch scan finds them, and its first pass
  // blocks on held.png.
  requestDirectly(coverState(server_.url("/covers/held.png"), 2000));
  requestDirectly(Json{{"type", "reward"}, {"createdAt", 10}, {"series", {{"cover", server_.url("/covers/gone.png")}}}}.dump());
  launchHeld();
  // The launch scan's first pass waits for the held cover.
  env_.runUntil([&] { return server_.requests("/covers/held.png") == 1; });

  std::vector<std::size_t> seen;
  auto note = [&] { seen.push_back(CoverDownloadReports::shared().loadReports().size()); };
  // While a pass is running, each request answers false and is folded into a single extra pass.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(module_->requestCoverScan(CoverDownloadTrigger::backgroundSession, note));
  EXPECT_FALSE(module_->requestCoverScan(CoverDownloadTrigger::foreground, note));
  server_.releaseStalls();
  env_.settle();

  const auto gone = reportsFor("gone.png");
  // gone.png is tried twice, once by the launch pass and once by the extra pass, which is labelled
  // background_session even though the last request was foreground; held.png is downloaded only
  // once.
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0]["trigger"], "launch");
  EXPECT_EQ(gone[1]["trigger"], "background_session");
  EXPECT_EQ(reportsFor("held.png").size(), 1u);
  // Every completion ran after the extra pass.
  EXPECT_EQ(seen, std::vector<std::size_t>(4, 3));
  // Idle again: the next request must start a scan.
  EXPECT_TRUE(module_->requestCoverScan(CoverDownloadTrigger::foreground, [] {}));
}

TEST_F(CoverScanTest, aDeferredCoverIsRewrittenByTheScanAfterTheBackgroundSessionSavedIt) {
  launch();
  // The delivery saves the cover and asks for a scan.
  const std::string id = activityWithACoverSavedInBackground();

  // The two reports may land in either order.
  auto reports = reportsFor("late.png");
  ASSERT_EQ(reports.size(), 2u);
  // Put the activity_started report first whichever order they landed in.
  if (reports[0]["trigger"] == "background_session") std::swap(reports[0], reports[1]);
  EXPECT_EQ(reports[0]["outcome"], "deferred");
  EXPECT_EQ(reports[0]["trigger"], "activity_started");
  EXPECT_EQ(reports[1]["trigger"], "background_session");
  EXPECT_EQ(reports[1]["outcome"], "downloaded");
  // The background report carries deferredFrom activity_started and the activity's id, linking it
  // to the deferred attempt.
  EXPECT_EQ(reports[1]["deferredFrom"], "activity_started");
  EXPECT_EQ(reports[1]["activityId"], id);
  const auto started = eventsFor("started", id);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(coverOf(id), "late.png");
  EXPECT_EQ(platform::parseJson(started[1]["data"].get<std::string>()).value()["series"]["cover"], "late.png");
}

TEST_F(CoverScanTest, anOlderModulesDestroyLeavesTheBackgroundHandOverToTheNewerOne) {
  launch();
  // The module host makes the new module before it destroys the old one.
  const auto older = host_;
  launch();
  older->destroy();
  const std::string id = activityWithACoverSavedInBackground();
  EXPECT_EQ(coverOf(id), "late.png");
}

TEST_F(CoverScanTest, saveImageToSharedGroupAnswersWithTheFileNameOrTheMessage) {
  launch();
  server_.reply("/covers/s.png", pngBytes(4, 4));
  server_.reply("/covers/missing.png", "no", "text/plain", 404);
  struct Case {
    std::string url;
    Json expected;
  };
  // The second request for s.png is answered from the cache. A 404 answers with "Status: 404", and
  // the empty URL answers with the parse message around empty text.
  const Case cases[] = {
      {server_.url("/covers/s.png"), {{"isSuccess", true}, {"path", "s.png"}}},
      {server_.url("/covers/s.png"), {{"isSuccess", true}, {"path", "s.png"}}},  // cached now
      {server_.url("/covers/missing.png"), {{"isSuccess", false}, {"message", "Status: 404"}}},
      {"", {{"isSuccess", false}, {"message", "Cannot create URL from the urlString: ."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(resolved("saveImageToSharedGroup", Json::array({c.url})), c.expected);
  }
  // The cached answer for "app" records no report.
  EXPECT_EQ(CoverDownloadReports::shared().loadReports().size(), 3u);
  // The module emits as many onCoverDownloadReport events as there are stored reports, three.
  EXPECT_EQ(js_->events("ActivityController", "onCoverDownloadReport").size(), 3u);
}

TEST_F(CoverScanTest, saveImageToSharedGroupIsRefusedBelowSixteenTwo) {
  // On 16.1 the call is rejected before any request reaches the server.
  launch("16.1");
  const auto outcome = call("saveImageToSharedGroup", Json::array({server_.url("/covers/s.png")}));
  EXPECT_EQ(outcome.kind, platform::CallOutcome::Kind::Rejected);
  EXPECT_EQ(outcome.message, "Live activities are not available on this system.");
  EXPECT_EQ(server_.requests("/covers/s.png"), 0);
}

}  // namespace
}  // namespace tessaly::testing

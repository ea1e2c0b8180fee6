/*
 * Exercises the ActivityController module's callable functions end to end. Each test registers the
 * module through the fixture with launch or prepare, calls a function by name with a JSON argument
 * array through resolved or call, and then checks the answer. It also checks what the shared
 * ActivityCenter, log sink, notification center and JavaScript event list recorded. start, update
 * and stop answer an object with isSuccess and either id or message. Within a test, state lives in
 * shared singletons, so the order of requests, dismissals and env_.settle() calls decides what
 * each check sees.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "ActivityController/CoverDownloadReports.h"
#include "ActivityControllerFixture.h"
#include "platform/testing/Instrumentation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/LogSink.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/UIKitNotifications.h"

namespace tessaly::testing {
namespace {

using platform::ActivityCenter;
using platform::ActivityLifecycleState;
using platform::CallOutcome;
using platform::Date;
using platform::Json;

// Message of a Rejected outcome, used both when live activities are switched off and when the
// system version is below the one the module needs.
constexpr const char* kUnavailable = "Live activities are not available on this system.";

// Only a whole log line equal to the argument counts; a line that merely contains it does not.
bool logged(const std::string& line) {
  for (const auto& l : platform::LogSink::debug().lines()) {
    if (l == line) return true;
  }
  return false;
}

// The relevance follows the state's createdAt in thousandths: -2500 gives -2.5 and
// rewardState(1500) gives 1.5, while a state without one gets 0. Only the countdown gets a stale
// date, equal to its unlock time.
TEST_F(ActivityControllerTest, startGivesEachKindItsContent) {
  launch();
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::int64_t> staleMs;
    double relevance;
  };
  const Case cases[] = {
      {"reward without series", rewardState(1500), std::nullopt, 1.5},
      {"countdown", countdownState("s1", kNowMs + 3'600'000), kNowMs + 3'600'000, 0},
      {"continue watching", R"({"type":"continue_watching","series":{"seriesId":"s2","title":"T"}})", std::nullopt, 0},
      {"force unlocked", R"({"forceUnlocked":true,"series":{"seriesId":"s3","title":"T"},"createdAt":-2500})",
       std::nullopt, -2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The content state keeps the caller's raw text under "data" rather than the parsed object,
    // which is why the expectation below wraps c.text unchanged.
    const Json result = resolved("start", Json::array({c.text}));
    // ASSERT rather than EXPECT, so that a failed start never reaches at("id") on an answer
    // without an id.
    ASSERT_EQ(result.value("isSuccess", false), true) << result.dump();
    EXPECT_FALSE(result.contains("message"));
    const auto activity = snapshot(result.at("id").get<std::string>());
    EXPECT_EQ(activity.content.state, (Json{{"data", c.text}}));
    EXPECT_EQ(activity.pushType, platform::PushType::Token);
    EXPECT_EQ(activity.content.relevanceScore, c.relevance);
    if (c.staleMs) {
      EXPECT_EQ(activity.content.staleDate, Date::fromMilliseconds(*c.staleMs));
    } else {
      EXPECT_FALSE(activity.content.staleDate.has_value());
    }
  }
}

TEST_F(ActivityControllerTest, startRefusesWithoutRequestingAnActivity) {
  launch();
  struct Case {
    std::string text;
    std::string message;
  };
  // A missing nextReleaseTs shows up as 0 in its message, and the expired case quotes the unlock
  // time in milliseconds.
  const Case cases[] = {
      {"not json", "Invalid JSON data"},
      {countdownState("s1", kNowMs - 1000), "The unlock time for series s1 has expired: " + std::to_string(kNowMs - 1000)},
      {R"({"series":{"seriesId":"s1","title":"T"}})", "Parameter nextReleaseTs can't be empty (s1, 0)"},
      {R"({"series":{"title":"T","nextReleaseTs":99999999999999}})", "Parameter seriesId can't be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Json result = resolved("start", Json::array({c.text}));
    EXPECT_EQ(result, (Json{{"isSuccess", false}, {"message", c.message}}));
  }
  // Checked once after all cases: no refusal may leave a requested activity behind, ended or not.
  EXPECT_TRUE(ActivityCenter::shared().snapshots().empty());
}

TEST_F(ActivityControllerTest, startReportsTheSystemsRefusal) {
  launch();
  ActivityCenter::shared().setRequestError("Target is not foreground");
  const Json result = resolved("start", Json::array({rewardState()}));
  // The system's own error text sits between the fixed prefix and a closing period.
  EXPECT_EQ(result, (Json{{"isSuccess", false}, {"message", "Error requesting Live Activity Target is not foreground."}}));
}

// The system's bound is on the encoded content state, {"data": text}: a
// title of a few kilobytes is refused, as on the phone, whatever the text's
// own length.
TEST_F(ActivityControllerTest, aStateOverTheSystemsBoundIsRefusedByStartAndByUpdate) {
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  launch();
  // A valid running activity gives the update half of each case an id to aim at.
  const std::string id = resolved("start", Json::array({countdownState("s1", kNowMs + 1000)})).at("id");
  struct Case {
    const char* what;
    std::size_t titleBytes;
  };
  const Case cases[] = {{"just over 4 KB encoded", 4000}, {"9 MB", 9'000'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json state = Json::parse(countdownState("s1", kNowMs + 1000));
    state["series"]["title"] = std::string(c.titleBytes, 't');
    const std::string text = state.dump();
    // Counted per case, so that a refused start shows as adding no record even after earlier
    // cases.
    const std::size_t listed = ActivityCenter::shared().snapshots().size();
    const Json started = resolved("start", Json::array({text}));
    EXPECT_EQ(started.at("isSuccess"), false);
    // rfind with position 0 tests only the prefix; the system's wording after it is left open.
    EXPECT_EQ(started.value("message", "").rfind("Error requesting Live Activity ", 0), 0u) << started;
    EXPECT_EQ(ActivityCenter::shared().snapshots().size(), listed);

    const Json updated = resolved("update", Json::array({id, text, "no"}));
    EXPECT_EQ(updated.at("isSuccess"), false);
    EXPECT_EQ(updated.value("message", "").rfind("Error updating Live Activity ", 0), 0u) << updated;
    // A failed update answers without an id and leaves the activity's content as it was started.
    EXPECT_FALSE(updated.contains("id"));
    EXPECT_EQ(snapshot(id).content.state, (Json{{"data", countdownState("s1", kNowMs + 1000)}}));
  }
}

// With the clock held nothing dismissed is forgotten; a start (its request,
// its arrival's duplicate check) and a list still look only at what runs.
TEST_F(ActivityControllerTest, aStartAndAListCostTheSameAmongTenOrTenThousandDismissed) {
  launch();
  auto& center = ActivityCenter::shared();
  // Measures how many records three starts and one list walk together, from the center's running
  // counter.
  auto walkedByStartsAndAList = [&] {
    const std::uint64_t before = center.recordsWalked();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(resolved("start", Json::array({rewardState(kNowMs + i)})).at("isSuccess"), true);
    }
    EXPECT_EQ(resolved("listOfActivities").size(), 1u);  // each start ended the one before as a duplicate
    return center.recordsWalked() - before;
  };
  std::vector<std::uint64_t> walked;
  for (const std::size_t dismissed : {std::size_t{10}, std::size_t{10'000}}) {
    SCOPED_TRACE(dismissed);
    // Tops the count of known records up to the target by requesting and dismissing at once, so
    // the 10,000 case reuses the ten from before.
    for (std::size_t listed = center.activityIds(kType).size(); listed < dismissed; ++listed) {
      center.dismiss(requestDirectly(rewardState()));
    }
    center.dismiss();  // the last start of the size before too: each size starts with none running
    env_.settle();
    walked.push_back(walkedByStartsAndAList());
  }
  // Equal walks at both sizes show that dismissed records add no cost; the absolute bound below
  // catches a cost that is large but the same at both sizes.
  EXPECT_EQ(walked[0], walked[1]);
  EXPECT_LT(walked[1], 100u);
}

// Switched off, start is rejected as a call rather than resolved with isSuccess false, and no
// activity is requested.
TEST_F(ActivityControllerTest, startRejectsWhenLiveActivitiesAreSwitchedOff) {
  launch();
  ActivityCenter::shared().setActivitiesEnabled(false);
  const CallOutcome outcome = call("start", Json::array({rewardState()}));
  EXPECT_EQ(outcome.kind, CallOutcome::Kind::Rejected);
  EXPECT_EQ(outcome.message, kUnavailable);
  EXPECT_TRUE(ActivityCenter::shared().snapshots().empty());
}

// The stand-in stops the process when an ActivityKit call slips past a gate.
TEST_F(ActivityControllerTest, belowSixteenTwoOnlyTheFourPlainFunctionsWork) {
  // Requested before launch, so that stop and update have a real id to be rejected for.
  const std::string existing = requestDirectly(rewardState());
  launch("16.1");
  struct Case {
    const char* function;
    Json args;
  };
  const Case rejected[] = {
      {"startPushTokenObservers", Json::array()},
      {"listOfActivities", Json::array()},
      {"start", Json::array({rewardState()})},
      {"stop", Json::array({existing})},
      {"update", Json::array({existing, rewardState(), "no"})},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.function);
    const CallOutcome outcome = call(c.function, c.args);
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::Rejected);
    EXPECT_EQ(outcome.message, kUnavailable);
  }
  // Neither log line appears, so stop and update are turned away before they log anything.
  EXPECT_FALSE(logged("Stopping activity " + existing));
  EXPECT_FALSE(logged("Update activity " + existing));
  const char* working[] = {"consumeCoverDownloadReports", "isProtectedDataAvailable", "getScreenBrightness"};
  for (const char* function : working) {
    SCOPED_TRACE(function);
    EXPECT_EQ(call(function).kind, CallOutcome::Kind::Resolved);
  }
  // setLeaveActions also works at this version, and no token event is sent.
  EXPECT_EQ(resolved("setLeaveActions", Json::array({true, nullptr})), true);
  EXPECT_TRUE(tokenEvents().empty());
  // The existing activity is untouched by the rejected stop.
  EXPECT_EQ(snapshot(existing).state, ActivityLifecycleState::Active);
}

// The order is parse, then expiry, then lookup: only a valid, unexpired text reaches the "not
// found" answer.
TEST_F(ActivityControllerTest, updateJudgesTheTextBeforeLookingForTheActivity) {
  launch();
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"{", "Invalid JSON data"},
      {countdownState("s1", kNowMs - 1), "The unlock time for series s1 has expired: " + std::to_string(kNowMs - 1)},
      {countdownState("s1", kNowMs + 1000), "Activity with ID missing not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolved("update", Json::array({"missing", c.text, "yes"})),
              (Json{{"isSuccess", false}, {"message", c.message}}));
  }
  // update logs its target id even when the activity does not exist.
  EXPECT_TRUE(logged("Update activity missing"));
}

TEST_F(ActivityControllerTest, updateReplacesTheContentAndAlertsOnlyForLowerCaseYes) {
  launch();
  const std::string id = resolved("start", Json::array({countdownState("s1", kNowMs + 1000)})).at("id");
  // Third argument 2000 is createdAt, expected as relevance 2.0 below. The unlock time kNowMs +
  // 5000 becomes the stale date.
  const std::string later = countdownState("s1", kNowMs + 5000, 2000);
  struct Case {
    const char* flag;
    bool alerts;
  };
  // The flag comparison is case sensitive: only "yes" alerts, and an empty flag counts as no.
  const Case cases[] = {{"yes", true}, {"Yes", false}, {"YES", false}, {"no", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    EXPECT_EQ(resolved("update", Json::array({id, later, c.flag})), (Json{{"isSuccess", true}, {"id", id}}));
    const auto activity = snapshot(id);
    ASSERT_FALSE(activity.updates.empty());
    EXPECT_EQ(activity.updates.back().alert.has_value(), c.alerts);
    if (c.alerts) {
      // The alert is sent with empty fields.
      EXPECT_EQ(*activity.updates.back().alert, (platform::AlertConfiguration{"", "", {}}));
    }
    EXPECT_EQ(activity.content.state, (Json{{"data", later}}));
    EXPECT_EQ(activity.content.staleDate, Date::fromMilliseconds(kNowMs + 5000));
    EXPECT_EQ(activity.content.relevanceScore, 2.0);
  }
}

TEST_F(ActivityControllerTest, stopEndsAListedActivityWhateverItsState) {
  launch();
  const std::string id = resolved("start", Json::array({rewardState()})).at("id");
  // Ended by the system yet still listed, so stop can find it.
  ActivityCenter::shared().endBySystem(id);
  ASSERT_EQ(snapshot(id).state, ActivityLifecycleState::Ended);

  EXPECT_EQ(resolved("stop", Json::array({id})), (Json{{"isSuccess", true}, {"id", id}}));
  EXPECT_TRUE(logged("Stopping activity " + id));
  // stop ends with exactly one Immediate dismissal, which moves the activity to Dismissed.
  EXPECT_EQ(snapshot(id).ends, std::vector<platform::DismissalPolicy>{platform::DismissalPolicy::Immediate});
  EXPECT_EQ(snapshot(id).state, ActivityLifecycleState::Dismissed);

  // An id the center does not list gives the not-found answer.
  EXPECT_EQ(resolved("stop", Json::array({"nope"})),
            (Json{{"isSuccess", false}, {"message", "Activity with ID nope not found"}}));
}

TEST_F(ActivityControllerTest, listOfActivitiesSortsRunningActivitiesById) {
  // Made before the module exists, so no duplicate check ends any of them.
  // Ids are random: keep requesting until the system's order is not sorted,
  // so that only sorting can give the expected answer.
  std::vector<std::string> running;
  // At least four requests, and more while the ids still happen to be sorted.
  for (int i = 0; i < 4 || std::is_sorted(running.begin(), running.end()); ++i) {
    running.push_back(requestDirectly(countdownState("s" + std::to_string(i), kNowMs + 10)));
  }
  // An ended and a dismissed activity are made alongside, so the list's size check shows that only
  // running activities are listed.
  const std::string ended = requestDirectly(rewardState());
  const std::string dismissed = requestDirectly(rewardState());
  ActivityCenter::shared().endBySystem(ended);
  ActivityCenter::shared().dismiss(dismissed);
  launch();
  env_.advanceMs(20);  // the countdowns go stale and still count

  std::sort(running.begin(), running.end());
  const Json list = resolved("listOfActivities");
  ASSERT_EQ(list.size(), running.size());
  for (size_t i = 0; i < running.size(); ++i) {
    EXPECT_EQ(list[i].at("id"), running[i]);
    EXPECT_EQ(list[i].at("data"), snapshot(running[i]).content.state.at("data"));
    // Each entry has exactly two keys, id and data.
    EXPECT_EQ(list[i].size(), 2u);
  }
}

TEST_F(ActivityControllerTest, screenBrightnessOutsideZeroToOneFails) {
  launch();
  struct Case {
    double brightness;
    bool ok;
  };
  // Both ends of 0 to 1 pass. NaN fails as well, since every comparison with NaN is false.
  const Case cases[] = {{1.0, true}, {0.0, true}, {0.25, true}, {1.01, false}, {-0.1, false},
                        {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brightness);
    platform::Screen::main().setBrightness(c.brightness);
    const Json result = resolved("getScreenBrightness");
    if (c.ok) {
      EXPECT_EQ(result, (Json{{"isSuccess", true}, {"brightness", c.brightness}}));
    } else {
      EXPECT_EQ(result, (Json{{"isSuccess", false}, {"message", "Failed to retrieve screen brightness."}}));
    }
  }
}

TEST_F(ActivityControllerTest, protectedDataAndLeaveActions) {
  launch();
  platform::Application::shared().setProtectedDataAvailable(false);
  EXPECT_EQ(resolved("isProtectedDataAvailable"), false);
  platform::Application::shared().setProtectedDataAvailable(true);
  EXPECT_EQ(resolved("isProtectedDataAvailable"), true);

  // true with a text stores both the restart flag and the pending start text; false with null
  // clears both.
  EXPECT_EQ(resolved("setLeaveActions", Json::array({true, rewardState()})), true);
  EXPECT_TRUE(module_->restartShowOnLeave());
  EXPECT_EQ(module_->pendingLeaveStart(), rewardState());
  EXPECT_EQ(resolved("setLeaveActions", Json::array({false, nullptr})), true);
  EXPECT_FALSE(module_->restartShowOnLeave());
  EXPECT_EQ(module_->pendingLeaveStart(), std::nullopt);
}

TEST_F(ActivityControllerTest, createHookWatchesTheLifecycleOnlyAfterTheReportAndCoverHandOver) {
  prepare();
  auto& center = platform::NotificationCenter::defaultCenter();
  const char* name = platform::kApplicationWillResignActiveNotification;
  // Baseline, since other observers of the same notification may already exist.
  const std::size_t before = center.observerCount(name);
  std::thread creating;
  {
    // Holds the create hook where it attaches the report callback.
    platform::MutexLock hold(CoverDownloadReports::shared().lockForTesting());
    creating = std::thread([this] { host_->registerModule(module_); });
    // Polls for up to 200 ms, giving the create hook time to add its observer early if it wrongly
    // would.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < bound && center.observerCount(name) == before) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // While the report lock is held the hook is still blocked, so no lifecycle observer may exist
    // yet.
    EXPECT_EQ(center.observerCount(name), before);
  }
  creating.join();
  // Once the lock is released the hook finishes and adds exactly one observer.
  EXPECT_EQ(center.observerCount(name), before + 1);
  env_.settle();
}

TEST_F(ActivityControllerTest, reportsAreConsumedOnceAndAnnouncedWhileTheModuleLives) {
  launch();
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    CoverDownloadReport report(CoverDownloadTrigger::launch, CoverDownloadOutcome::downloaded);
    report.fileName = name;
    CoverDownloadReports::shared().record(report);
  }
  EXPECT_EQ(js_->events("ActivityController", "onCoverDownloadReport").size(), 3u);
  for (const auto& event : js_->events("ActivityController", "onCoverDownloadReport")) {
    // Each announcement carries an empty body; the reports themselves are fetched by
    // consumeCoverDownloadReports.
    EXPECT_EQ(event.body, Json::object());
  }

  // Reports come back in recording order, and the second consume finds none left.
  const Json first = resolved("consumeCoverDownloadReports");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].at("fileName"), "a.png");
  EXPECT_EQ(first[2].at("fileName"), "c.png");
  EXPECT_EQ(resolved("consumeCoverDownloadReports"), Json::array());

  // After destroy the report is still stored but no longer announced.
  host_->destroy();
  CoverDownloadReports::shared().record(CoverDownloadReport(CoverDownloadTrigger::app, CoverDownloadOutcome::failed));
  EXPECT_EQ(js_->events("ActivityController", "onCoverDownloadReport").size(), 3u);
  EXPECT_EQ(CoverDownloadReports::shared().loadReports().size(), 1u);
}

}  // namespace
}  // namespace tessaly::testing

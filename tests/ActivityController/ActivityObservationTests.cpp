/*
 * Tests how the module watches activities and reports them. It turns push tokens into hex strings,
 * and its duplicate check, endDuplicateActivities, keeps only the newest activity of each group.
 * Arrivals and tokens are announced to JavaScript, observeActivity starts at most one pair of
 * watches per id, and no event is sent while the state lock is held. Some tests build a bare,
 * unregistered module so that only direct calls act on the center's activities. The others go
 * through the fixture's launch, where registration also triggers checks, watches and current-token
 * events.
 */
#include <atomic>
#include <latch>
#include <thread>

#include "ActivityControllerFixture.h"
#include "platform/log/LogSink.h"

namespace tessaly::testing {
namespace {

using platform::ActivityCenter;
using platform::ActivityLifecycleState;
using platform::Json;
using LiveActivity = ActivityControllerModule::LiveActivity;

// Counts exact matches, so a test can require a line to appear exactly once or not at all.
int debugLinesEqual(const std::string& line) {
  int count = 0;
  for (const auto& l : platform::LogSink::debug().lines()) count += l == line ? 1 : 0;
  return count;
}

TEST(HexStringTest, twoLowerCaseDigitsPerByteWithoutSeparator) {
  // Two lower-case hex digits per byte: 0x0f gives "0f", 0xab gives "ab", and no bytes give an
  // empty string.
  EXPECT_EQ(ActivityControllerModule::hexString({0x00, 0x0f, 0xab, 0xff, 0x10}), "000fabff10");
  EXPECT_EQ(ActivityControllerModule::hexString({}), "");
}

// Called directly: the module is not registered, so no arrival triggers a
// check of its own.
TEST(DuplicateCheckTest, keepsTheNewestOfEachGroup) {
  // A fresh environment and an unregistered module, so nothing but the call below ends activities.
  platform::testing::TestEnvironment env;
  auto module = std::make_shared<ActivityControllerModule>();
  struct Case {
    const char* name;
    std::vector<std::string> states;  // in the system's order
    std::vector<size_t> kept;
  };
  // The cases show createdAt outranking the unlock time, 200 over 100 despite an earlier unlock. A
  // missing createdAt beats -1. Rewards compete only with rewards, while continue-watching and
  // undecodable texts compete with countdowns.
  const Case cases[] = {
      {"later createdAt wins", {countdownState("a", kNowMs + 9, 100), countdownState("b", kNowMs + 1, 200)}, {1}},
      {"without createdAt the later unlock wins",
       {countdownState("a", kNowMs + 1), countdownState("b", kNowMs + 9), countdownState("c", kNowMs + 5)},
       {1}},
      {"a full tie keeps the first listed", {countdownState("a", kNowMs + 5), countdownState("b", kNowMs + 5)}, {0}},
      {"negative createdAt loses to none", {countdownState("a", kNowMs + 9, -1), countdownState("b", kNowMs + 1)}, {1}},
      {"reward and countdown both stay", {rewardState(1), countdownState("a", kNowMs + 1, 5)}, {0, 1}},
      {"continue watching competes with a countdown",
       {R"({"type":"continue_watching","series":{"seriesId":"c","title":"T"},"createdAt":7})",
        countdownState("a", kNowMs + 1, 5)},
       {0}},
      {"undecodable text is a show with zero keys", {"garbage", countdownState("a", kNowMs + 1, 1)}, {1}},
      {"two rewards", {rewardState(5), rewardState(6), countdownState("a", kNowMs + 1)}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Dismisses everything, so each case starts with nothing running.
    ActivityCenter::shared().dismiss();
    std::vector<std::string> ids;
    for (const auto& state : c.states) ids.push_back(requestDirectly(state));
    std::set<std::string> expected;
    for (size_t index : c.kept) expected.insert(ids[index]);

    // The check answers the set of ids it kept.
    EXPECT_EQ(module->endDuplicateActivities(), expected);
    for (const auto& id : ids) {
      const auto activity = ActivityCenter::shared().snapshot(id);
      const bool keep = expected.count(id) > 0;
      // Each loser is dismissed with one Immediate end and logged once; a kept activity is never
      // logged.
      EXPECT_EQ(activity->state, keep ? ActivityLifecycleState::Active : ActivityLifecycleState::Dismissed) << id;
      EXPECT_EQ(debugLinesEqual("Ending duplicate live activity " + id), keep ? 0 : 1) << id;
      if (!keep) {
        EXPECT_EQ(activity->ends, std::vector{platform::DismissalPolicy::Immediate});
      }
    }
  }
}

// Counts the decode failure line in the system log, one per failed reading.
int decodeFailureLines() {
  int count = 0;
  for (const auto& l : platform::LogSink::system().lines()) {
    count += l == "Error: Failed to decode ActivityState from JSON string." ? 1 : 0;
  }
  return count;
}

// Each check reads the keys of a text that has not changed from what the
// last check kept; an undecodable text shows each reading as a log line.
// The keys of an unchanged text are kept between checks, yet every check
// reports an undecodable text, as decoding it afresh would.
TEST(DuplicateCheckTest, everyCheckLogsAnUndecodableTextAndAChangedTextGetsNewKeys) {
  platform::testing::TestEnvironment env;
  auto module = std::make_shared<ActivityControllerModule>();
  const std::string garbage = requestDirectly("garbage");
  const std::string reward = requestDirectly(rewardState(1));
  for (int i = 1; i <= 3; ++i) {
    // The undecodable text and the reward sit in different groups, so both stay on every check.
    EXPECT_EQ(module->endDuplicateActivities(), (std::set{garbage, reward}));
    // The count grows by one per check even though the text did not change.
    EXPECT_EQ(decodeFailureLines(), i);
  }

  auto updateText = [](const std::string& id, const std::string& text) {
    ActivityCenter::shared().update(id, {liveactivity::WidgetAttributes::ContentState{text}.encode(), std::nullopt, 0}, std::nullopt);
  };
  // A new but still undecodable text adds exactly one more failure line.
  updateText(garbage, "more garbage");
  EXPECT_EQ(module->endDuplicateActivities(), (std::set{garbage, reward}));
  EXPECT_EQ(decodeFailureLines(), 4);

  // A changed text gives new keys: the show that was newest is now older.
  const std::string show = garbage;
  // The show now has createdAt 5 and the new countdown 3, so the show wins and the newer one is
  // dismissed.
  updateText(show, countdownState("a", kNowMs + 1, 5));
  const std::string younger = requestDirectly(countdownState("b", kNowMs + 1, 3));
  EXPECT_EQ(module->endDuplicateActivities(), (std::set{show, reward}));
  // Lowering the show to createdAt 1 lets the countdown with 3 win, so the new keys, not the kept
  // ones, decide.
  updateText(show, countdownState("a", kNowMs + 1, 1));
  const std::string youngest = requestDirectly(countdownState("c", kNowMs + 1, 3));
  EXPECT_EQ(module->endDuplicateActivities(), (std::set{youngest, reward}));
  EXPECT_EQ(ActivityCenter::shared().snapshot(younger)->state, ActivityLifecycleState::Dismissed);
  EXPECT_EQ(ActivityCenter::shared().snapshot(show)->state, ActivityLifecycleState::Dismissed);
  // Still 4, since neither text decoded after the last garbage check failed to decode.
  EXPECT_EQ(decodeFailureLines(), 4);
}

TEST_F(ActivityControllerTest, anActivityThatStartAnsweredCanLoseTheDuplicateCheck) {
  launch();
  // createdAt 5000 against none: the first start wins the check that the second start's arrival
  // triggers.
  const std::string older = resolved("start", Json::array({countdownState("a", kNowMs + 60'000, 5000)})).at("id");
  const std::string newer = resolved("start", Json::array({countdownState("b", kNowMs + 90'000)})).at("id");

  EXPECT_EQ(snapshot(older).state, ActivityLifecycleState::Active);
  EXPECT_EQ(snapshot(newer).state, ActivityLifecycleState::Dismissed);
  EXPECT_EQ(debugLinesEqual("Ending duplicate live activity " + newer), 1);
  // The winner gets its started event. The loser gets only an ended event with state dismissed,
  // even though start answered its id.
  EXPECT_EQ(eventsFor("started", older).size(), 1u);
  EXPECT_TRUE(eventsFor("started", newer).empty());
  EXPECT_EQ(eventsFor("ended", newer), (std::vector<Json>{Json{{"type", "ended"}, {"activityId", newer}, {"state", "dismissed"}}}));
  EXPECT_TRUE(eventsFor("ended", older).empty());
}

TEST_F(ActivityControllerTest, arrivalsFromRemotePushAreCheckedWatchedAndAnnounced) {
  launch();
  const std::string text = rewardState(10);
  // Starts an activity as a remote push would, bypassing the module's start.
  const auto id = ActivityCenter::shared().pushStart(kType, Json::object(), liveactivity::WidgetAttributes::ContentState{text}.encode());
  ASSERT_TRUE(id.has_value());
  env_.settle();
  EXPECT_EQ(eventsFor("started", *id), (std::vector<Json>{Json{{"type", "started"}, {"activityId", *id}, {"data", text}}}));
  // One update event, sent by the watch when it begins.
  EXPECT_EQ(eventsFor("update", *id).size(), 1u);

  ActivityCenter::shared().setPushToken(*id, {0x01, 0xa0});
  env_.settle();
  // Bytes 0x01 and 0xa0 arrive as token "01a0".
  EXPECT_EQ(eventsFor("update", *id).back(), (Json{{"type", "update"}, {"token", "01a0"}, {"activityId", *id}}));

  ActivityCenter::shared().dismiss(*id);
  env_.settle();
  EXPECT_EQ(eventsFor("ended", *id), (std::vector<Json>{Json{{"type", "ended"}, {"activityId", *id}, {"state", "dismissed"}}}));
}

TEST_F(ActivityControllerTest, currentTokensAreSentEachTimeButObserversStartOnce) {
  const std::string running = requestDirectly(rewardState());
  const std::string ended = requestDirectly(countdownState("a", kNowMs + 1000));
  ActivityCenter::shared().endBySystem(ended);
  // Set before launch, so the create hook's current tokens include it.
  ActivityCenter::shared().setPushToStartToken(kType, {0xde, 0xad, 0x0b});
  launch();

  const std::string runningToken = ActivityControllerModule::hexString(*snapshot(running).pushToken);
  const Json update{{"type", "update"}, {"token", runningToken}, {"activityId", running}};
  const Json pushToStart{{"type", "pushToStart"}, {"token", "dead0b"}};
  // The watch of the running activity sends its token once, the create
  // hook's current tokens once more.
  EXPECT_EQ(tokenEvents("pushToStart"), std::vector<Json>{pushToStart});
  EXPECT_EQ(eventsFor("update", running), (std::vector<Json>{update, update}));
  // An ended activity gets no update event at launch.
  EXPECT_TRUE(eventsFor("update", ended).empty());

  // Each call sends the current tokens again, so two calls raise pushToStart from one to three and
  // updates from two to four.
  EXPECT_EQ(resolved("startPushTokenObservers"), true);
  EXPECT_EQ(resolved("startPushTokenObservers"), true);
  EXPECT_EQ(tokenEvents("pushToStart").size(), 3u);
  EXPECT_EQ(eventsFor("update", running).size(), 4u);

  js_->clearEvents();
  // A changed token is sent exactly once: the observers started once, however many calls asked for
  // them.
  ActivityCenter::shared().setPushToStartToken(kType, {0x00});
  ActivityCenter::shared().pushStart(kType, Json::object(), liveactivity::WidgetAttributes::ContentState{rewardState(99)}.encode());
  env_.settle();
  EXPECT_EQ(tokenEvents("pushToStart"), (std::vector<Json>{Json{{"type", "pushToStart"}, {"token", "00"}}}));
  EXPECT_EQ(tokenEvents("started").size(), 1u);
}

TEST_F(ActivityControllerTest, noPushToStartBelowSeventeenTwo) {
  const std::string running = requestDirectly(rewardState());
  ActivityCenter::shared().setPushToStartToken(kType, {0x01});
  // At 17.1 no pushToStart token is sent, not even a changed one, while the running activity's
  // token updates still are.
  launch("17.1");
  EXPECT_EQ(resolved("startPushTokenObservers"), true);
  ActivityCenter::shared().setPushToStartToken(kType, {0x02});
  env_.settle();
  EXPECT_TRUE(tokenEvents("pushToStart").empty());
  EXPECT_FALSE(eventsFor("update", running).empty());
}

TEST_F(ActivityControllerTest, observingTwiceWatchesOnceUntilTheEnd) {
  const std::string id = requestDirectly(rewardState());
  launch();
  auto activity = *liveActivity(id);
  // A second call for the same id adds no subscription.
  module_->observeActivity(activity);
  module_->observeActivity(activity);
  env_.settle();
  EXPECT_EQ(snapshot(id).pushTokenSubscriptions, 1u);
  EXPECT_EQ(snapshot(id).stateSubscriptions, 1u);
  // One from the watch, one from the create hook's current tokens.
  EXPECT_EQ(eventsFor("update", id).size(), 2u);

  ActivityCenter::shared().endBySystem(id);
  env_.settle();
  // The first end reports state ended; the later dismissal sends no second ended event.
  EXPECT_EQ(eventsFor("ended", id), (std::vector<Json>{Json{{"type", "ended"}, {"activityId", id}, {"state", "ended"}}}));
  ActivityCenter::shared().dismiss(id);
  env_.settle();
  EXPECT_EQ(eventsFor("ended", id).size(), 1u);
}

// The module is not registered, so its own watch of arrivals neither
// observes nor ends these activities.
TEST(ObserveActivityTest, concurrentCallsForOneIdStartOnePairOfWatches) {
  platform::testing::TestEnvironment env;
  auto module = std::make_shared<ActivityControllerModule>();
  std::vector<std::string> ids;
  // Forty ids give the two threads many chances to race.
  for (int i = 0; i < 40; ++i) ids.push_back(requestDirectly(rewardState(i)));
  for (const auto& id : ids) {
    auto activity = *liveActivity(id);
    // Both threads are released together so that they enter observeActivity for the same activity
    // at once.
    std::latch go(2);
    auto observe = [&] {
      go.arrive_and_wait();
      module->observeActivity(activity);
    };
    std::thread a(observe), b(observe);
    a.join();
    b.join();
  }
  env.settle();
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const auto activity = ActivityCenter::shared().snapshot(id);
    EXPECT_EQ(activity->pushTokenSubscriptions, 1u);
    EXPECT_EQ(activity->stateSubscriptions, 1u);
  }
}

TEST_F(ActivityControllerTest, noEventIsSentWhileTheStateLockIsHeld) {
  std::atomic<int> seen{0};
  std::atomic<int> heldWhileSending{0};
  // Built by hand instead of by launch, so that the listener is in place before registration sends
  // its first events.
  host_ = platform::ModuleHost::make();
  js_ = std::make_unique<platform::JavaScriptHandle>(host_);
  module_ = std::make_shared<ActivityControllerModule>();
  js_->listenToAllEvents([&](const platform::ModuleEvent&) {
    ++seen;
    // Another thread, so that a lock held by the sending thread shows. The
    // module's own tasks take the lock for a moment on other threads too, so
    // only a lock that stays held while the listener waits counts.
    std::thread probe([&] {
      auto& lock = module_->stateLockForTesting();
      // Up to 100,000 attempts to take the lock. Only a lock still held after all of them counts
      // as held while sending.
      for (int attempt = 0; attempt < 100'000; ++attempt) {
        if (lock.try_lock()) {
          lock.unlock();
          return;
        }
        std::this_thread::yield();
      }
      ++heldWhileSending;
    });
    probe.join();
  });
  // Set before registration, so the create hook sends it under the listener's watch.
  ActivityCenter::shared().setPushToStartToken(kType, {0x07});
  host_->registerModule(module_);
  env_.settle();

  // The second start, without createdAt, loses to createdAt 10 and is ended, adding events from
  // the duplicate check.
  const std::string kept = resolved("start", Json::array({countdownState("a", kNowMs + 60'000, 10)})).at("id");
  resolved("start", Json::array({countdownState("b", kNowMs + 60'000)}));
  ActivityCenter::shared().setPushToken(kept, {0x01});
  ActivityCenter::shared().setPushToStartToken(kType, {0x08});
  env_.settle();
  ActivityCenter::shared().dismiss(kept);
  env_.settle();

  // pushToStart twice, update and started for the kept one, its new token,
  // its end, and the loser's end (and, when its watch began in time, its token).
  EXPECT_GE(seen.load(), 7);
  // The listener ran at least seven times, and the lock was free every time.
  EXPECT_EQ(heldWhileSending.load(), 0);
}

}  // namespace
}  // namespace tessaly::testing

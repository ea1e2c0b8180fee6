/*
 * Tests of the activity layer: a typed Activity<TestAttributes> wrapper over the shared
 * ActivityCenter, run in a TestEnvironment whose clock and timers move only when the test advances
 * or settles them. TestAttributes supplies the encode and decode pair the wrapper needs, with a
 * content state holding one text. Tests cover stale-date timers, ending and dismissal, forgetting
 * dismissed activities after kForgetDismissedAfter, the order of listed and running activities,
 * and arrival sinks called outside the centre's lock from several threads. They also cover
 * refusals, the latest running activity as the default target, system-version gating, and the
 * bound on encoded content-state size.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "platform/activitykit/Activity.h"
#include "platform/log/LogSink.h"
#include "platform/testing/Instrumentation.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

struct TestAttributes {
  static constexpr std::string_view kTypeName = "TestAttributes";
  struct ContentState {
    std::string text;
    Json encode() const { return Json{{"text", text}}; }
    static std::optional<ContentState> decode(const Json& json) {
      // Refuses anything that is not an object holding a string "text"; any other keys are
      // ignored.
      if (!json.is_object() || !json.contains("text") || !json["text"].is_string()) return std::nullopt;
      return ContentState{json["text"].get<std::string>()};
    }
  };
  Json encode() const { return Json::object(); }
  // Attributes carry nothing, so decoding accepts any JSON.
  static std::optional<TestAttributes> decode(const Json&) { return TestAttributes{}; }
};

using TestActivity = Activity<TestAttributes>;

class ActivityKitTest : public ::testing::Test {
protected:
  static TestActivity request(const std::string& text, std::optional<Date> staleDate = std::nullopt) {
    // Empty attributes, content made of the text and the optional stale date, and token-based
    // push.
    return TestActivity::request({}, {{text}, staleDate, 0}, PushType::Token);
  }
  // Collects up to count states, returning fewer if next() reports that the stream has nothing.
  static std::vector<ActivityLifecycleState> drain(AsyncStream<ActivityLifecycleState>& stream, size_t count) {
    std::vector<ActivityLifecycleState> states;
    while (states.size() < count) {
      auto next = stream.next();
      if (!next) break;
      states.push_back(*next);
    }
    return states;
  }
  testing::TestEnvironment env_;
};

TEST_F(ActivityKitTest, staleDateTurnsTheActivityStaleWhenTimeReachesIt) {
  auto activity = request("a", Date::fromMilliseconds(Clock::nowMs() + 1000));
  auto states = activity.activityStateUpdates();
  // Stale date at now+1000 ms: at 999 ms the activity is still Active, and the 1000th ms fires the
  // timer, giving one Stale update.
  env_.advanceMs(999);
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Active);
  env_.advanceMs(1);
  EXPECT_EQ(drain(states, 1), std::vector{ActivityLifecycleState::Stale});

  // A new stale date 500 ms out makes the activity Active again, so the stream shows Active and
  // then Stale.
  activity.update({{"b"}, Date::fromMilliseconds(Clock::nowMs() + 500), 0});
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Active);
  env_.advanceMs(500);
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Stale);
  EXPECT_EQ(drain(states, 2), (std::vector{ActivityLifecycleState::Active, ActivityLifecycleState::Stale}));
  EXPECT_EQ(activity.contentState().text, "b");
}

TEST_F(ActivityKitTest, anOverwrittenStaleDateDoesNotFireTheOldTimer) {
  auto activity = request("a", Date::fromMilliseconds(Clock::nowMs() + 100));
  // The 100 ms stale date is replaced by one at 1000 ms; still Active at 999 ms shows the first
  // timer never fired.
  activity.update({{"b"}, Date::fromMilliseconds(Clock::nowMs() + 1000), 0});
  env_.advanceMs(999);
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Active);
  env_.advanceMs(1);
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Stale);
}

TEST_F(ActivityKitTest, aStaleDateFarAwayArmsNoTimerThatFiresAtOnce) {
  // The largest millisecond value: the armed deadline must lie more than a day away rather than
  // wrap to something already due, and after 1 s the activity is still Active.
  const auto far = Date::fromMilliseconds(std::numeric_limits<std::int64_t>::max());
  auto activity = request("a", far);
  const auto deadline = TimerService::nextDeadline();
  ASSERT_TRUE(deadline.has_value());
  EXPECT_GT(*deadline - Clock::uptime(), std::chrono::hours(24));
  env_.advanceMs(1000);
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Active);
}

TEST_F(ActivityKitTest, endingKeepsTheActivityListedAndImmediateDismisses) {
  auto kept = request("kept");
  auto removed = request("removed");
  auto tokens = kept.pushTokenUpdates();
  // A default end leaves the activity Ended and still listed; an immediate end dismisses it.
  kept.end(std::nullopt, DismissalPolicy::Default);
  removed.end(std::nullopt, DismissalPolicy::Immediate);
  EXPECT_EQ(kept.activityState(), ActivityLifecycleState::Ended);
  EXPECT_EQ(removed.activityState(), ActivityLifecycleState::Dismissed);
  EXPECT_FALSE(tokens.next().has_value());  // finished with the end

  const auto all = TestActivity::activities();
  ASSERT_EQ(all.size(), 2u);
  // Activities are listed in request order, so kept comes first.
  EXPECT_EQ(all[0].id(), kept.id());
  kept.end(std::nullopt, DismissalPolicy::Immediate);
  EXPECT_EQ(kept.activityState(), ActivityLifecycleState::Dismissed);
  // Ending an Ended activity again with Immediate dismisses it, and its snapshot records both
  // policies in order.
  EXPECT_EQ(ActivityCenter::shared().snapshot(kept.id())->ends,
            (std::vector{DismissalPolicy::Default, DismissalPolicy::Immediate}));
}

TEST_F(ActivityKitTest, aDismissedActivityIsForgottenAndEveryAccessorStaysSafe) {
  auto ended = request("ended");
  auto dismissed = request("dismissed");
  auto later = request("later");
  ended.end(std::nullopt, DismissalPolicy::Default);
  ActivityCenter::shared().dismiss(dismissed.id());
  // Timeline: ended and dismissed at t0, later dismissed at t0+K-1 ms; all three are listed until
  // t0+K, when only the one dismissed at t0 is forgotten.
  env_.advance(kForgetDismissedAfter - std::chrono::milliseconds(1));
  later.end(std::nullopt, DismissalPolicy::Immediate);
  EXPECT_EQ(TestActivity::activities().size(), 3u);
  env_.advanceMs(1);

  const auto listed = TestActivity::activities();
  ASSERT_EQ(listed.size(), 2u);  // the ended one stays; the one dismissed later too, for now
  EXPECT_EQ(listed[0].id(), ended.id());
  EXPECT_EQ(listed[1].id(), later.id());
  EXPECT_FALSE(ActivityCenter::shared().snapshot(dismissed.id()));
  // Every accessor on a forgotten activity still answers: Dismissed, empty text, no stale date, no
  // token, streams that end at once, and updates, ends and centre calls that change nothing.
  EXPECT_EQ(dismissed.activityState(), ActivityLifecycleState::Dismissed);
  EXPECT_EQ(dismissed.contentState().text, "");
  EXPECT_FALSE(dismissed.content().staleDate);
  EXPECT_FALSE(dismissed.pushToken());
  (void)dismissed.attributes();
  auto states = dismissed.activityStateUpdates();
  auto tokens = dismissed.pushTokenUpdates();
  EXPECT_FALSE(states.next());
  EXPECT_FALSE(tokens.next());
  dismissed.update({{"x"}, std::nullopt, 0});
  dismissed.end(std::nullopt, DismissalPolicy::Immediate);
  EXPECT_TRUE(ActivityCenter::shared().dismiss(dismissed.id()).empty());
  EXPECT_FALSE(ActivityCenter::shared().pushUpdate(dismissed.id(), Json{{"text", "y"}}));
  EXPECT_FALSE(ActivityCenter::shared().setPushToken(dismissed.id(), {1}));

  env_.advance(kForgetDismissedAfter);
  // After another K the later activity, dismissed at t0+K-1 ms, is forgotten too, leaving only the
  // ended one.
  EXPECT_EQ(TestActivity::activities().size(), 1u);
  EXPECT_EQ(ActivityCenter::shared().purgeDismissed(), 0u);
  ended.end(std::nullopt, DismissalPolicy::Immediate);
  // purgeDismissed forgets dismissed activities without waiting for K: none are pending first,
  // then one after the immediate end.
  EXPECT_EQ(ActivityCenter::shared().purgeDismissed(), 1u);
  EXPECT_TRUE(TestActivity::activities().empty());
}

TEST_F(ActivityKitTest, manyActivitiesKeepTheirOrderAndTheirOwnState) {
  std::vector<TestActivity> started;
  for (int i = 0; i < 1500; ++i) started.push_back(request(std::to_string(i)));
  // Dismisses the even indexes, 0 to 1498; after K the 750 odd ones remain, so listed[i] is
  // started[2i+1] with text 2i+1.
  for (int i = 0; i < 1500; i += 2) started[i].end(std::nullopt, DismissalPolicy::Immediate);
  env_.advance(kForgetDismissedAfter);
  const auto listed = TestActivity::activities();
  ASSERT_EQ(listed.size(), 750u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(listed[i].id(), started[2 * i + 1].id());
    EXPECT_EQ(listed[i].contentState().text, std::to_string(2 * i + 1));
    EXPECT_EQ(listed[i].activityState(), ActivityLifecycleState::Active);
  }
  // The last request, index 1499, is odd and still running, so it is the latest.
  EXPECT_EQ(ActivityCenter::shared().latestRunningActivityId(), started.back().id());
}

TEST_F(ActivityKitTest, theRunningOnesAreReadInOnePassWithTheirContent) {
  auto& center = ActivityCenter::shared();
  auto ended = request("ended");
  auto active = request("active");
  auto dismissed = request("dismissed");
  // A stale date of now makes it Stale, yet it still counts as running.
  auto stale = request("stale", Date::now());
  center.request("OtherAttributes", Json::object(), {Json{{"text", "other"}}, std::nullopt, 0}, PushType::None);
  auto updated = request("old");
  center.endBySystem(ended.id());
  center.dismiss(dismissed.id());
  updated.update({{"new"}, std::nullopt, 0});

  // ended (by the system) and dismissed are excluded, and the other type is listed separately;
  // updated shows its new text, read in the same pass.
  const auto running = TestActivity::running();
  ASSERT_EQ(running.size(), 3u);
  const std::pair<TestActivity, std::string> expected[] = {{active, "active"}, {stale, "stale"}, {updated, "new"}};
  for (std::size_t i = 0; i < running.size(); ++i) {
    EXPECT_EQ(running[i].activity, expected[i].first);
    EXPECT_EQ(running[i].state.text, expected[i].second);
  }
  EXPECT_EQ(center.runningActivities("OtherAttributes").size(), 1u);
  // Five of this type were requested, and the dismissed one is still kept because no time has
  // passed.
  EXPECT_EQ(TestActivity::activities().size(), 5u);  // ended and dismissed stay listed
}

TEST_F(ActivityKitTest, requestsAndRemoteStartsArriveOnTheStreamOfNewActivities) {
  auto arrivals = TestActivity::activityUpdates();
  auto requested = request("a");
  // A remote start arrives on the stream after the request, with its pushed content and a token of
  // its own.
  const auto pushed = ActivityCenter::shared().pushStart("TestAttributes", Json::object(), Json{{"text", "p"}});
  ASSERT_TRUE(pushed.has_value());
  EXPECT_EQ(arrivals.next()->id(), requested.id());
  auto remote = arrivals.next();
  EXPECT_EQ(remote->id(), *pushed);
  EXPECT_EQ(remote->contentState().text, "p");
  EXPECT_TRUE(remote->pushToken().has_value());
}

// The sinks are the app's code: they run without the centre's lock (one
// that calls back into the centre would deadlock under it) and see the
// arrivals one at a time, in the system's order, whichever thread added them.
TEST_F(ActivityKitTest, arrivalSinksRunOutsideTheLockInTheSystemsOrder) {
  auto& center = ActivityCenter::shared();
  std::vector<std::string> arrived;  // only one thread delivers at a time, so no lock
  // The sink reads a snapshot, which needs the centre; doing so under the centre's lock would
  // block.
  center.addActivitySink("TestAttributes", [&](const std::string& id) {
    EXPECT_TRUE(center.snapshot(id).has_value());
    arrived.push_back(id);
    return true;
  });
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> starters;
  std::vector<std::future<void>> done;
  // Four threads, each making 25 starts that alternate a local request (13) and a push start (12).
  for (int t = 0; t < kThreads; ++t) {
    std::promise<void> finished;
    done.push_back(finished.get_future());
    starters.emplace_back([finished = std::move(finished), t]() mutable {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2 == 0) {
          request(std::to_string(t));
        } else {
          ActivityCenter::shared().pushStart("TestAttributes", Json::object(), Json{{"text", "p"}});
        }
      }
      finished.set_value();
    });
  }
  for (auto& each : done) {
    // A sink under the lock never returns; stop with the reason instead of hanging.
    if (each.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      fatalError("an arrival sink blocked: it ran under the centre's lock");
    }
  }
  for (auto& starter : starters) starter.join();
  // The sink saw exactly the centre's list, in the same order.
  EXPECT_EQ(arrived, center.activityIds("TestAttributes"));
  EXPECT_EQ(arrived.size(), static_cast<std::size_t>(kThreads * kEach));
}

// Reading is not a clock: past a stale date and past the time a dismissed
// activity is kept, the reads still give what the timers have not yet
// changed, and push nothing into the streams; the due timers then move both.
TEST_F(ActivityKitTest, readsChangeNothingTheTimersMoveStalenessAndForgetting) {
  auto& center = ActivityCenter::shared();
  auto activity = request("a", Date::fromMilliseconds(Clock::nowMs() + 1000));
  auto dismissed = request("d");
  center.dismiss(dismissed.id());
  auto states = activity.activityStateUpdates();
  // Moves uptime past both the stale date and the dismissed activity's keep time without firing
  // any timer.
  Clock::setManualUptime(Clock::uptime() + kForgetDismissedAfter + std::chrono::seconds(1));

  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Active);
  EXPECT_EQ(center.snapshot(activity.id())->state, ActivityLifecycleState::Active);
  EXPECT_EQ(center.snapshots("TestAttributes").size(), 2u);
  EXPECT_TRUE(center.snapshot(dismissed.id()).has_value());
  EXPECT_EQ(TestActivity::activities().size(), 2u);
  EXPECT_EQ(TestActivity::running().size(), 1u);
  EXPECT_EQ(center.latestRunningActivityId(), activity.id());
  // The one subscription is the state stream opened above.
  EXPECT_EQ(center.snapshot(activity.id())->stateSubscriptions, 1u);

  // settle() fires the due timers: the activity turns Stale and the dismissed activity is
  // forgotten.
  env_.settle();  // the timers that are due fire now
  EXPECT_EQ(activity.activityState(), ActivityLifecycleState::Stale);
  EXPECT_FALSE(center.snapshot(dismissed.id()).has_value());
  EXPECT_EQ(TestActivity::activities().size(), 1u);
  EXPECT_EQ(drain(states, 1), std::vector{ActivityLifecycleState::Stale});
}

TEST_F(ActivityKitTest, refusalsCarryTheirDescription) {
  // A configured request error is thrown as ActivityKitError carrying the text as its description.
  ActivityCenter::shared().setRequestError("No room");
  try {
    request("a");
    FAIL() << "request succeeded";
  } catch (const ActivityKitError& error) {
    EXPECT_EQ(error.localizedDescription(), "No room");
  }
  ActivityCenter::shared().setRequestError(std::nullopt);
  // With activities disabled, a request throws, a push start gives nothing, and nothing is listed.
  ActivityCenter::shared().setActivitiesEnabled(false);
  EXPECT_FALSE(ActivityAuthorizationInfo().areActivitiesEnabled());
  EXPECT_THROW(request("a"), ActivityKitError);
  EXPECT_FALSE(ActivityCenter::shared().pushStart("TestAttributes", Json::object(), Json{{"text", "p"}}));
  EXPECT_TRUE(TestActivity::activities().empty());
}

TEST_F(ActivityKitTest, tokensAndActionsWithoutIdUseTheLatestRunningActivity) {
  auto first = request("a");
  auto second = request("b");
  // A token-based request starts with a 16-byte token.
  EXPECT_EQ(first.pushToken()->size(), 16u);
  auto tokens = second.pushTokenUpdates();
  // A nullopt target means the latest running activity, here second, whose token stream gets the
  // new token.
  EXPECT_TRUE(ActivityCenter::shared().setPushToken(std::nullopt, {1, 2}));
  EXPECT_EQ(*tokens.next(), (PushToken{1, 2}));
  EXPECT_EQ(second.pushToken(), (PushToken{1, 2}));
  EXPECT_TRUE(ActivityCenter::shared().pushUpdate(std::nullopt, Json{{"text", "c"}}));
  EXPECT_EQ(second.contentState().text, "c");
  // The push update is recorded as remote in the snapshot.
  EXPECT_TRUE(ActivityCenter::shared().snapshot(second.id())->updates.back().remote);

  // With no id, endBySystem ends every running activity and returns their ids in request order;
  // after that, no running activity is left to take a token.
  EXPECT_EQ(ActivityCenter::shared().endBySystem(), (std::vector{first.id(), second.id()}));
  EXPECT_FALSE(ActivityCenter::shared().setPushToken(std::nullopt, {3}));
  EXPECT_EQ(ActivityCenter::shared().dismiss(), (std::vector{first.id(), second.id()}));
}

TEST_F(ActivityKitTest, pushToStartNeedsSeventeenTwo) {
  // At 17.1 push starts are refused and pushToStartToken ends the process.
  Device::current().setSystemVersion("17.1");
  EXPECT_FALSE(ActivityCenter::shared().pushStart("TestAttributes", Json::object(), Json{{"text", "p"}}));
  // The threadsafe style re-runs the test binary for the death check, so the process the check
  // ends is not the one running the other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(TestActivity::pushToStartToken(), "not available on this system version");
  Device::current().setSystemVersion("16.1");
  // At 16.1 even listing activities ends the process.
  EXPECT_DEATH(TestActivity::activities(), "not available on this system version");
}

// The encoded state {"text":"..."} takes 11 bytes around its text.
std::string textOfEncodedSize(std::size_t bytes) { return std::string(bytes - 11, 'x'); }

TEST_F(ActivityKitTest, aContentStateOverTheBoundIsRefusedOrDroppedAsOnThePhone) {
  // Skipped under ThreadSanitizer because the 9 MB case encodes megabytes of JSON.
  if (platform::testing::kThreadSanitizer) GTEST_SKIP() << "megabytes of JSON take minutes under ThreadSanitizer";
  auto& center = ActivityCenter::shared();
  // Checks the helper: a text of bound-11 bytes encodes to exactly the bound.
  ASSERT_EQ(writeJson(TestAttributes::ContentState{textOfEncodedSize(kMaxEncodedContentStateBytes)}.encode()).size(),
            kMaxEncodedContentStateBytes);
  struct Case {
    const char* what;
    std::size_t encodedBytes;
    bool fits;
  };
  // The bound fits; one byte over and 9 MB are refused.
  const Case cases[] = {
      {"at the bound", kMaxEncodedContentStateBytes, true},
      {"one byte over", kMaxEncodedContentStateBytes + 1, false},
      {"9 MB", 9'000'000, false},
  };
  auto running = request("running");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = textOfEncodedSize(c.encodedBytes);
    const std::size_t listed = TestActivity::activities().size();
    const std::size_t logLines = LogSink::system().lines().size();

    if (c.fits) {
      EXPECT_NO_THROW(request(text));
      EXPECT_NO_THROW(running.update({{text}, std::nullopt, 0}));
      EXPECT_EQ(running.contentState().text, text);
      EXPECT_TRUE(center.pushStart("TestAttributes", Json::object(), Json{{"text", text}}).has_value());
      EXPECT_TRUE(center.pushUpdate(running.id(), Json{{"text", text}}));
      // The request and the push start add one listed activity each, and nothing is logged.
      EXPECT_EQ(TestActivity::activities().size(), listed + 2);
      EXPECT_EQ(LogSink::system().lines().size(), logLines);
      continue;
    }
    // Sets a known content so the refusals below can be seen to leave it untouched.
    running.update({{"before"}, std::nullopt, 0});
    const std::size_t updates = center.snapshot(running.id())->updates.size();
    // All three local paths, request and both forms of update, must throw AttributesTooLarge with
    // a description.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { request(text); },
             [&] { running.update({{text}, std::nullopt, 0}); },
             [&] { running.update({{text}, std::nullopt, 0}, AlertConfiguration{}); },
         }) {
      try {
        attempt();
        ADD_FAILURE() << "not refused";
      } catch (const ActivityKitError& error) {
        EXPECT_EQ(error.code(), ActivityKitErrorCode::AttributesTooLarge);
        EXPECT_FALSE(error.localizedDescription().empty());
      }
    }
    EXPECT_FALSE(center.pushStart("TestAttributes", Json::object(), Json{{"text", text}}).has_value());
    EXPECT_FALSE(center.pushUpdate(running.id(), Json{{"text", text}}));
    // Remote paths do not throw; they return false, and each logs one line: push start, update by
    // id, update without id.
    EXPECT_FALSE(center.pushUpdate(std::nullopt, Json{{"text", text}}));
    // No refused start was listed, and the update count is unchanged.
    EXPECT_EQ(TestActivity::activities().size(), listed);
    EXPECT_EQ(running.contentState().text, "before");
    EXPECT_EQ(center.snapshot(running.id())->updates.size(), updates);
    const auto lines = LogSink::system().lines();
    ASSERT_EQ(lines.size(), logLines + 3);
    EXPECT_EQ(lines[logLines], "ActivityKit dropped a push-to-start: its content state is over 4096 bytes once encoded");
    EXPECT_EQ(lines[logLines + 1], "ActivityKit dropped a push update: its content state is over 4096 bytes once encoded");

    // An end with a final content over the bound still ends, with the content it had.
    auto ending = request("kept");
    // An oversized final content does not stop the end; the activity keeps "kept".
    ending.end(ActivityContent<TestAttributes>{{text}, std::nullopt, 0}, DismissalPolicy::Default);
    EXPECT_EQ(ending.activityState(), ActivityLifecycleState::Ended);
    EXPECT_EQ(ending.contentState().text, "kept");
  }
}

TEST_F(ActivityKitTest, theRunningOnesStayInOrderAsOthersEndAndAreDismissed) {
  auto& center = ActivityCenter::shared();
  std::vector<TestActivity> activities;
  for (int i = 0; i < 8; ++i) activities.push_back(request(std::to_string(i)));
  const std::string other = center.request("OtherAttributes", Json::object(), {Json{{"text", "o"}}, std::nullopt, 0},
                                           PushType::None);
  // Indexes 1, 3, 5 and 7 stop running by four different routes, leaving 0, 2, 4 and 6 in order.
  activities[1].end(std::nullopt, DismissalPolicy::Default);
  activities[3].end(std::nullopt, DismissalPolicy::Immediate);
  center.dismiss(activities[5].id());
  center.endBySystem(activities[7].id());
  std::vector<std::string> ids;
  for (const auto& running : center.runningActivities("TestAttributes")) ids.push_back(running.id);
  EXPECT_EQ(ids, (std::vector{activities[0].id(), activities[2].id(), activities[4].id(), activities[6].id()}));
  EXPECT_EQ(center.latestRunningActivityId(), other);
  center.endBySystem(other);
  // Once the other type has ended, the latest running is index 6, the last one of this type still
  // running.
  EXPECT_EQ(center.latestRunningActivityId(), activities[6].id());
  env_.advance(kForgetDismissedAfter);
  env_.settle();
  EXPECT_EQ(TestActivity::running().size(), 4u);
  // After K and settle, the dismissed 3 and 5 are forgotten: 8 minus 2 gives 6 listed, and the 4
  // running are unchanged.
  EXPECT_EQ(TestActivity::activities().size(), 6u);
}

}  // namespace
}  // namespace platform

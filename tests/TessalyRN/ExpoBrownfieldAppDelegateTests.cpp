/*
 * Tests that ExpoBrownfieldAppDelegate passes each of its twenty app delegate callbacks, with
 * arguments and completion handlers, to the subscriber chain. EverythingSubscriber records every
 * callback it receives and answers yes. callEverything calls all twenty in a fixed order, with
 * handlers that count into Completions, and returns the boolean and orientation answers.
 * kEveryCallback lists the records expected from it. The tests compare answers and handler calls
 * for the provider's chain alone, with an extra subscriber, with handlers withheld, through a
 * subclass, and for the creation notice sent when a delegate is constructed.
 */
#include <gtest/gtest.h>

#include "TessalyRN/ExpoBrownfieldAppDelegate.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Application;
using platform::BackgroundFetchResult;
using platform::Json;
using Lines = std::vector<std::string>;

// Gives the activity type "web" that the user-activity callbacks and kEveryCallback expect.
platform::UserActivity webActivity() {
  platform::UserActivity activity;
  activity.activityType = "web";
  return activity;
}

// Answers every callback, records its name, and calls each completion
// handler with a fixed value when told to.
class EverythingSubscriber final : public platform::AppDelegateSubscriber {
public:
  // Only a reference to the caller's vector is kept, so the vector must outlive the subscriber.
  explicit EverythingSubscriber(Lines& calls) : calls_(calls) {}
  // When false, no completion or restoration handler is called, so a test can check that the
  // delegate calls none on its own.
  bool callsHandlers = true;

  // describe() turns an empty optional into "none", the text kEveryCallback expects for
  // willFinishLaunching.
  bool willFinishLaunching(Application&, const std::optional<platform::LaunchOptions>& o) override {
    return note("willFinishLaunching " + testing::describe(o), true);
  }
  bool didFinishLaunching(Application&, const std::optional<platform::LaunchOptions>& o) override {
    return note("didFinishLaunching " + testing::describe(o), true);
  }
  void didBecomeActive(Application&) override { note("didBecomeActive"); }
  void willResignActive(Application&) override { note("willResignActive"); }
  void didEnterBackground(Application&) override { note("didEnterBackground"); }
  void willEnterForeground(Application&) override { note("willEnterForeground"); }
  void willTerminate(Application&) override { note("willTerminate"); }
  void didReceiveMemoryWarning(Application&) override { note("didReceiveMemoryWarning"); }
  void handleEventsForBackgroundURLSession(Application&, const std::string& id, VoidCompletion done) override {
    note("handleEventsForBackgroundURLSession " + id);
    if (callsHandlers) done();
  }
  void didRegisterForRemoteNotifications(Application&, const std::vector<std::uint8_t>& token) override {
    note("didRegisterForRemoteNotifications " + std::to_string(token.size()));
  }
  void didFailToRegisterForRemoteNotifications(Application&, const platform::Error& e) override {
    note("didFailToRegisterForRemoteNotifications " + e.description);
  }
  void didReceiveRemoteNotification(Application&, const Json& info, FetchCompletion done) override {
    note("didReceiveRemoteNotification " + platform::writeJson(info));
    if (callsHandlers) done(BackgroundFetchResult::NewData);
  }
  bool willContinueUserActivity(Application&, const std::string& type) override {
    return note("willContinueUserActivity " + type, true);
  }
  bool continueUserActivity(Application&, const platform::UserActivity& a, platform::RestorationHandler h) override {
    // Called with one null object, so the restored count that callEverything records is 1.
    if (callsHandlers) h(platform::RestorableObjects{nullptr});
    return note("continueUserActivity " + a.activityType, true);
  }
  void didUpdateUserActivity(Application&, const platform::UserActivity& a) override {
    note("didUpdateUserActivity " + a.activityType);
  }
  void didFailToContinueUserActivity(Application&, const std::string& type, const platform::Error&) override {
    note("didFailToContinueUserActivity " + type);
  }
  void performActionForShortcutItem(Application&, const platform::ShortcutItem& item, BoolCompletion done) override {
    note("performActionForShortcutItem " + item.type);
    if (callsHandlers) done(true);
  }
  void performFetch(Application&, FetchCompletion done) override {
    note("performFetch");
    if (callsHandlers) done(BackgroundFetchResult::Failed);
  }
  bool openURL(Application&, const platform::URL& url, const platform::OpenURLOptions&) override {
    return note("openURL " + url.absoluteString(), true);
  }
  platform::InterfaceOrientationMask supportedInterfaceOrientations(Application&,
                                                                    const std::shared_ptr<platform::Window>&) override {
    note("supportedInterfaceOrientations");
    // Portrait differs from the chain's default answer, so the result shows the subscriber's
    // answer won.
    return platform::kOrientationPortrait;
  }

private:
  // Records the line and returns `answer`, so a callback can record and answer in one expression.
  bool note(std::string line, bool answer = false) {
    calls_.push_back(std::move(line));
    return answer;
  }
  Lines& calls_;
};

// Each field counts, or keeps in order, what its completion handler received; an empty vector
// means that handler was never called.
struct Completions {
  int urlSession = 0;
  std::vector<BackgroundFetchResult> remote, fetch;
  std::vector<bool> shortcut;
  std::vector<std::size_t> restored;
};

// Calls all twenty callbacks, in table order, with handlers that count.
std::vector<std::string> callEverything(ExpoBrownfieldAppDelegate& d, Completions& done) {
  // `results` collects the five boolean answers in call order and then the supported-orientation
  // mask as text.
  auto& app = Application::shared();
  std::vector<std::string> results;
  auto yes = [&](bool b) { results.push_back(b ? "true" : "false"); };
  yes(d.willFinishLaunching(app, std::nullopt));
  yes(d.didFinishLaunching(app, Json{{"k", 1}}));
  d.didBecomeActive(app);
  d.willResignActive(app);
  d.didEnterBackground(app);
  d.willEnterForeground(app);
  d.willTerminate(app);
  d.didReceiveMemoryWarning(app);
  // "covers" is the session identifier that kEveryCallback expects to see recorded.
  d.handleEventsForBackgroundURLSession(app, "covers", [&] { ++done.urlSession; });
  d.didRegisterForRemoteNotifications(app, {1, 2, 3});
  d.didFailToRegisterForRemoteNotifications(app, platform::Error{"d", 1, "denied"});
  d.didReceiveRemoteNotification(app, Json{{"itbl", 1}}, [&](BackgroundFetchResult r) { done.remote.push_back(r); });
  yes(d.willContinueUserActivity(app, "web"));
  yes(d.continueUserActivity(app, webActivity(),
                             [&](std::optional<platform::RestorableObjects> objects) {
                               // 99 marks a restoration handler called with no objects, so it
                               // cannot be mistaken for a real count.
                               done.restored.push_back(objects ? objects->size() : 99);
                             }));
  d.didUpdateUserActivity(app, webActivity());
  d.didFailToContinueUserActivity(app, "web", platform::Error{});
  d.performActionForShortcutItem(app, [] {
    platform::ShortcutItem item;
    item.type = "compose";
    return item;
  }(), [&](bool b) { done.shortcut.push_back(b); });
  d.performFetch(app, [&](BackgroundFetchResult r) { done.fetch.push_back(r); });
  // The URL parse result is dereferenced without a check, so the literal must always parse.
  yes(d.openURL(app, *platform::URL::parse("tessaly://x"), Json::object()));
  results.push_back(std::to_string(d.supportedInterfaceOrientations(app, nullptr)));
  return results;
}

// Expected records in callEverything's call order; the JSON arguments appear in the compact form
// writeJson produces.
const Lines kEveryCallback = {
    "willFinishLaunching none",
    "didFinishLaunching {\"k\":1}",
    "didBecomeActive",
    "willResignActive",
    "didEnterBackground",
    "willEnterForeground",
    "willTerminate",
    "didReceiveMemoryWarning",
    "handleEventsForBackgroundURLSession covers",
    "didRegisterForRemoteNotifications 3",
    "didFailToRegisterForRemoteNotifications denied",
    "didReceiveRemoteNotification {\"itbl\":1}",
    "willContinueUserActivity web",
    "continueUserActivity web",
    "didUpdateUserActivity web",
    "didFailToContinueUserActivity web",
    "performActionForShortcutItem compose",
    "performFetch",
    "openURL tessaly://x",
    "supportedInterfaceOrientations",
};

class ForwardingTest : public ::testing::Test {
protected:
  platform::testing::TestEnvironment env_;
};

// The provider's chain holds only the live-activity subscriber, which answers
// nothing but background-session events (another session's complete at once).
TEST_F(ForwardingTest, providerChainGivesTheManagersAnswersAndCallsOnlyTheSessionHandler) {
  // Five "false" answers and the all-but-upside-down mask are the chain's results with no
  // subscriber answering. The session handler is the only handler called.
  ExpoBrownfieldAppDelegate delegate;
  Completions done;
  auto results = callEverything(delegate, done);
  EXPECT_EQ(results, (Lines{"false", "false", "false", "false", "false",
                            std::to_string(platform::kOrientationAllButUpsideDown)}));
  EXPECT_EQ(done.urlSession, 1);
  EXPECT_TRUE(done.remote.empty() && done.fetch.empty() && done.shortcut.empty() && done.restored.empty());
}

TEST_F(ForwardingTest, everyCallbackReachesTheChainWithItsArgumentsAndHandlers) {
  Lines calls;
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<EverythingSubscriber>(calls));
  ExpoBrownfieldAppDelegate delegate;
  Completions done;
  auto results = callEverything(delegate, done);
  // Every callback reached the subscriber exactly once, in call order, with its arguments.
  EXPECT_EQ(calls, kEveryCallback);
  EXPECT_EQ(results, (Lines{"true", "true", "true", "true", "true", std::to_string(platform::kOrientationPortrait)}));
  EXPECT_EQ(done.urlSession, 1);
  EXPECT_EQ(done.remote, std::vector<BackgroundFetchResult>{BackgroundFetchResult::NewData});
  EXPECT_EQ(done.fetch, std::vector<BackgroundFetchResult>{BackgroundFetchResult::Failed});
  EXPECT_EQ(done.shortcut, std::vector<bool>{true});
  // Each handler that the subscriber calls reaches the delegate's caller once, with the
  // subscriber's value.
  EXPECT_EQ(done.restored, std::vector<std::size_t>{1});
}

TEST_F(ForwardingTest, handlersThatTheChainNeverCallsAreNeverCalled) {
  Lines calls;
  auto subscriber = std::make_shared<EverythingSubscriber>(calls);
  subscriber->callsHandlers = false;
  platform::AppDelegateSubscriberRegistry::registerSubscriber(subscriber);
  ExpoBrownfieldAppDelegate delegate;
  Completions done;
  callEverything(delegate, done);
  // settle() runs anything queued, so a handler called later still shows up before the checks.
  env_.settle();
  EXPECT_EQ(done.urlSession, 0);
  EXPECT_TRUE(done.remote.empty() && done.fetch.empty() && done.shortcut.empty() && done.restored.empty());
}

TEST_F(ForwardingTest, subclassCallingTheBaseReachesTheChainTheSameWay) {
  Lines calls;
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<EverythingSubscriber>(calls));
  // Overrides one callback and then calls the base, as an app's own delegate subclass would.
  struct Host final : ExpoBrownfieldAppDelegate {
    bool own = false;
    void didBecomeActive(Application& app) override {
      own = true;
      ExpoBrownfieldAppDelegate::didBecomeActive(app);
    }
  };
  Host host;
  host.didBecomeActive(Application::shared());
  EXPECT_TRUE(host.own);
  // Only the base call reaches the chain, once, with nothing added by the override.
  EXPECT_EQ(calls, (Lines{"didBecomeActive"}));
}

// Only RecordingSubscriber records the creation notice, so EverythingSubscriber, in the middle,
// records nothing. Each construction notifies "a" then "c" in registration order.
TEST_F(ForwardingTest, creationNoticeSkipsSubscribersWithoutItAndKeepsChainOrder) {
  testing::Trace trace;
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<testing::RecordingSubscriber>("a", trace));
  Lines calls;
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<EverythingSubscriber>(calls));
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<testing::RecordingSubscriber>("c", trace));

  ExpoBrownfieldAppDelegate first;
  ExpoBrownfieldAppDelegate second;
  EXPECT_EQ(trace.lines, (Lines{"a.willBeginInitialization", "c.willBeginInitialization", "a.willBeginInitialization",
                                "c.willBeginInitialization"}));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace tessaly

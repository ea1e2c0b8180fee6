// The proxy between the notification center and the earlier delegate, and
// the module that JavaScript reads the stored payload through.
#include <gtest/gtest.h>

#include "platform/log/LogSink.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/usernotifications/UserNotificationCenter.h"
#include "platform/vendors/IterableClient.h"
#include "platform/vendors/NotificationCenterManager.h"
#include "services/IterableDelegate/IterableDelegate.h"
#include "services/IterableDelegate/IterableDelegateModule.h"

namespace tessaly {
namespace {

using platform::DynamicValue;
using platform::Json;
using platform::NotificationCenterManager;
using platform::UserNotificationCenter;
using Callback = platform::UserNotificationCenterDelegate::Callback;

// An earlier delegate of the app: records what reaches it, answers only the
// callbacks it is made to implement.
class EarlierDelegate final : public platform::UserNotificationCenterDelegate {
public:
  // The answer to responds is fixed at construction, so one instance either claims every callback
  // or none.
  explicit EarlierDelegate(bool implements) : implements_(implements) {}
  // Every Callback kind gets the same answer, which is how the cases model an earlier delegate
  // that lacks a callback.
  bool responds(Callback) const override { return implements_; }
  void willPresent(UserNotificationCenter&, const platform::UserNotification& n,
                   PresentationCompletion completion) override {
    seen.push_back("willPresent " + n.request.identifier);
    // Answering with sound only makes a forwarded presentation easy to tell apart from the 27
    // expected when the proxy decides alone.
    completion(platform::kPresentationSound);
  }
  void didReceive(UserNotificationCenter&, const platform::NotificationResponse& r,
                  ResponseCompletion completion) override {
    seen.push_back("didReceive " + r.notification.request.identifier);
    // The completion runs exactly once after recording, so a forwarded response still yields a
    // single ResponseCompleted delivery.
    completion();
  }
  // Public so the tests can read and clear it between cases; each entry is the callback name
  // followed by the notification identifier.
  std::vector<std::string> seen;

private:
  const bool implements_;
};

// Only identifier and userInfo are set. The default userInfo is an empty dictionary, so it has no
// itbl key.
platform::NotificationResponse response(const std::string& id, DynamicValue userInfo = DynamicValue::dictionary()) {
  platform::NotificationResponse r;
  r.notification.request.identifier = id;
  r.notification.request.content.userInfo = std::move(userInfo);
  return r;
}

// A userInfo whose itbl key maps to an empty dictionary; the tests expect that key alone to send a
// response on to the Iterable client.
DynamicValue withItbl() {
  return DynamicValue::dictionary({{DynamicValue::string("itbl"), DynamicValue::dictionary()}});
}

class IterableDelegateTest : public ::testing::Test {
protected:
  // The proxy takes over whatever delegate the center has at launch.
  void launchWith(std::shared_ptr<platform::UserNotificationCenterDelegate> earlier) {
    // The delegate must be on the center before the launch callback, because the proxy takes over
    // whatever delegate is there at that moment.
    center_.setDelegate(earlier);
    proxy_->didFinishLaunching(app_, std::nullopt);
  }
  // Keeps only DidReceive calls, so presentations reported to the manager do not count as
  // responses.
  std::vector<std::string> managerResponses() const {
    std::vector<std::string> ids;
    for (const auto& c : NotificationCenterManager::calls().calls()) {
      if (c.callback == Callback::DidReceive) ids.push_back(c.notificationId);
    }
    return ids;
  }
  // Returns a copy of the center's recorded system completions, in the order they ran.
  std::vector<platform::NotificationDelivery> deliveries() const {
    return UserNotificationCenter::deliveries().calls();
  }

  // env_ is declared first, so it is constructed before app_ and center_ are fetched and before
  // the proxy is made.
  platform::testing::TestEnvironment env_;
  platform::Application& app_ = platform::Application::shared();
  UserNotificationCenter& center_ = UserNotificationCenter::current();
  std::shared_ptr<IterableDelegate> proxy_ = std::make_shared<IterableDelegate>();
};

// The earlier delegate is set directly here rather than through launchWith, so the return value of
// didFinishLaunching can be checked; it is false.
TEST_F(IterableDelegateTest, launchMakesTheProxyTheDelegateAndAnswersFalse) {
  auto earlier = std::make_shared<EarlierDelegate>(true);
  center_.setDelegate(earlier);
  EXPECT_FALSE(proxy_->didFinishLaunching(app_, std::nullopt));
  EXPECT_EQ(center_.delegate(), proxy_);
  // The delegate found on the center at launch is kept as previousDelegate, while the center now
  // points at the proxy.
  EXPECT_EQ(proxy_->previousDelegate(), earlier);
  // A second launch callback keeps the earlier delegate, not the proxy itself.
  proxy_->didFinishLaunching(app_, std::nullopt);
  // By the second launch the center's delegate is the proxy itself, yet previousDelegate still
  // returns the first earlier delegate.
  EXPECT_EQ(proxy_->previousDelegate(), earlier);
  // Held weakly.
  earlier.reset();
  // Once the test drops its last strong reference, previousDelegate comes back empty, so the proxy
  // does not keep the earlier delegate alive.
  EXPECT_FALSE(proxy_->previousDelegate());
}

TEST_F(IterableDelegateTest, theManagerHearsOfEachResponseExactlyOnce) {
  struct Case {
    const char* name;
    std::shared_ptr<platform::UserNotificationCenterDelegate> earlier;
    std::vector<std::string> earlierSeen;
  };
  auto other = std::make_shared<EarlierDelegate>(true);
  auto silent = std::make_shared<EarlierDelegate>(false);
  // The manager case checks that being both the earlier delegate and the manager does not report
  // one response twice.
  const Case cases[] = {
      {"the manager was the earlier delegate", NotificationCenterManager::shared(), {}},
      {"another earlier delegate", other, {"didReceive another earlier delegate"}},
      {"an earlier delegate without the callback", silent, {}},
      {"no earlier delegate", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorders are process-wide and other is shared by every case, so each iteration starts
    // from empty records.
    NotificationCenterManager::calls().clear();
    UserNotificationCenter::deliveries().clear();
    other->seen.clear();
    launchWith(c.earlier);
    center_.respond(response(c.name));
    // Exactly one DidReceive with this case's id, whichever earlier delegate was in place.
    EXPECT_EQ(managerResponses(), std::vector<std::string>{c.name});
    // Only the case whose earlier delegate is other expects it to record the response; the silent
    // delegate's record is not checked.
    EXPECT_EQ(other->seen, c.earlierSeen);
    // The system's completion ran once, forwarded or called directly.
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].kind, platform::NotificationDelivery::Kind::ResponseCompleted);
  }
}

TEST_F(IterableDelegateTest, responsesWithItblReachTheClientWithoutACompletion) {
  launchWith(nullptr);
  center_.respond(response("plain"));
  // Only this second response carries itbl, so the client should see one call, and that call has
  // the identifier "iterable".
  center_.respond(response("iterable", withItbl()));
  const auto calls = platform::IterableClient::calls().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, platform::IterableClientCall::Kind::NotificationResponse);
  EXPECT_EQ(calls[0].notificationId, "iterable");
  // The client gets the response without the system's completion; the completion goes elsewhere.
  EXPECT_FALSE(calls[0].hadCompletion);
}

TEST_F(IterableDelegateTest, foregroundPresentationGoesToTheEarlierDelegateOrShowsEverything) {
  struct Case {
    const char* name;
    std::shared_ptr<platform::UserNotificationCenterDelegate> earlier;
    platform::NotificationPresentationOptions expected;
  };
  // Whenever the earlier delegate cannot answer, the proxy itself answers with 27.
  const Case cases[] = {
      {"earlier delegate answers", std::make_shared<EarlierDelegate>(true), platform::kPresentationSound},
      {"earlier delegate lacks the callback", std::make_shared<EarlierDelegate>(false), 27},
      {"no earlier delegate", nullptr, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserNotificationCenter::deliveries().clear();
    launchWith(c.earlier);
    platform::UserNotification notification;
    notification.request.identifier = c.name;
    center_.present(notification);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].options, c.expected);
  }
}

TEST_F(IterableDelegateTest, remoteNotificationsBecomeEventsAndCompleteThroughTheClientOrWithNoData) {
  auto host = platform::ModuleHost::make();
  host->registerModule(std::make_shared<IterableDelegateModule>());
  platform::JavaScriptHandle js(host);
  js.listenToAllEvents();
  // The state read at delivery becomes the event's appState, here "background".
  app_.setState(platform::ApplicationState::Background);
  // The itbl notification should complete with this client result; the one without itbl completes
  // with NoData.
  platform::IterableClient::setRemoteNotificationResult(platform::BackgroundFetchResult::NewData);

  std::vector<platform::BackgroundFetchResult> results;
  auto done = [&](platform::BackgroundFetchResult r) { results.push_back(r); };
  proxy_->didReceiveRemoteNotification(app_, Json{{"itbl", {{"messageId", "m"}}}}, done);
  proxy_->didReceiveRemoteNotification(app_, Json{{"aps", Json::object()}}, done);
  EXPECT_EQ(results, (std::vector{platform::BackgroundFetchResult::NewData, platform::BackgroundFetchResult::NoData}));

  const auto events = js.events("IterableDelegate", "onRemoteNotificationReceived");
  ASSERT_EQ(events.size(), 2u);
  // The itbl object's fields come out nested twice under the key data.
  EXPECT_EQ(events[0].body, (Json{{"appState", "background"},
                                  {"isIterable", true},
                                  {"data", {{"data", {{"messageId", "m"}}}}}}));
  EXPECT_EQ(events[1].body["isIterable"], false);

  // Without a live module: no event, the client still gets the notification.
  host->destroy();
  js.clearEvents();
  proxy_->didReceiveRemoteNotification(app_, Json{{"itbl", "x"}}, done);
  EXPECT_TRUE(js.events().empty());
  EXPECT_EQ(results.size(), 3u);
  // Two client calls: the first itbl notification and this one, which still reaches the client.
  EXPECT_EQ(platform::IterableClient::calls().calls().size(), 2u);
}

TEST_F(IterableDelegateTest, theHooksOfAGoneInstanceTouchNothing) {
  auto host = platform::ModuleHost::make();
  auto current = std::make_shared<IterableDelegateModule>();
  host->registerModule(current);
  auto gone = std::make_shared<IterableDelegateModule>();
  // The definition is copied while the module lives, so its hooks outlive the instance they were
  // made for.
  const platform::ModuleDefinition hooks = gone->definition();
  gone.reset();
  EXPECT_NO_THROW(hooks.createHook()());
  hooks.destroyHook()();
  // Running a gone instance's hooks must leave the registered module active.
  EXPECT_EQ(IterableDelegateModule::activeModule(), current);
  host->destroy();
  // Destroying the host clears the active module.
  EXPECT_FALSE(IterableDelegateModule::activeModule());
}

TEST_F(IterableDelegateTest, deviceTokenGoesToTheClientAndARegistrationFailureIsLogged) {
  std::vector<std::string> lines;
  auto logs = platform::LogSink::system().addListener(
      [&](platform::LogSinkKind, const std::string& line) { lines.push_back(line); });
  proxy_->didRegisterForRemoteNotifications(app_, {0xde, 0xad});
  // A registration failure does not reach the client; only its message is logged, after a fixed
  // prefix.
  proxy_->didFailToRegisterForRemoteNotifications(app_, platform::Error{"push", 3000, "no valid entitlement"});
  const auto calls = platform::IterableClient::calls().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].token, (std::vector<std::uint8_t>{0xde, 0xad}));
  EXPECT_EQ(lines, std::vector<std::string>{"Iterable APNs registration failed: no valid entitlement"});
}

TEST_F(IterableDelegateTest, javaScriptReadsAcknowledgesAndClearsTheLastResponse) {
  auto host = platform::ModuleHost::make();
  host->registerModule(std::make_shared<IterableDelegateModule>());
  platform::JavaScriptHandle js(host);
  // Expects each call to settle as Returned; without an outcome it returns the text "unsettled",
  // which fails the comparison.
  auto value = [&](const std::string& fn, Json args = Json::array()) {
    auto outcome = js.call("IterableDelegate." + fn, args)->outcome();
    EXPECT_TRUE(outcome && outcome->kind == platform::CallOutcome::Kind::Returned);
    return outcome ? outcome->value : Json("unsettled");
  };
  launchWith(nullptr);
  // Before any response has been stored, the getter returns null.
  EXPECT_EQ(value("getLastNotificationResponsePayload"), nullptr);

  center_.respond(response("tapped"));
  const Json payload = value("getLastNotificationResponsePayload");
  EXPECT_EQ(payload["notificationId"], "tapped");
  EXPECT_EQ(value("acknowledgeLastNotificationResponsePayload", Json::array({payload})), true);
  EXPECT_EQ(value("getLastNotificationResponsePayload"), nullptr);
  // The same payload no longer matches once acknowledged, so the second acknowledgement returns
  // false.
  EXPECT_EQ(value("acknowledgeLastNotificationResponsePayload", Json::array({payload})), false);

  center_.respond(response("again"));
  // Clearing returns null and removes a payload that was never read.
  EXPECT_EQ(value("clearLastNotificationResponsePayload"), nullptr);
  EXPECT_EQ(value("getLastNotificationResponsePayload"), nullptr);

  // A wrong argument never reaches the store.
  auto wrong = js.call("IterableDelegate.acknowledgeLastNotificationResponsePayload", Json::array({"text"}));
  ASSERT_TRUE(wrong->outcome());
  EXPECT_EQ(wrong->outcome()->kind, platform::CallOutcome::Kind::Rejected);
}

}  // namespace
}  // namespace tessaly

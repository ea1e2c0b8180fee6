/*
 * Checks the scene delegate that moves the React Native launch window into connecting scenes and
 * forwards scene events to the application-delegate subscriber chain. The fixture registers a host
 * scene delegate class and a recording subscriber that share one trace. launchApp() installs and
 * launches TessalyRNAppDelegate through SystemEvents and clears the trace. connect() drives
 * SceneEvents and settles the main queue, and routed() keeps only the lines the scene delegate
 * causes. Tests cover forwarding at connection and while running, quick actions, taking over a
 * host's scene delegate, scenes left alone, and a host with its own application delegate.
 */
#include <gtest/gtest.h>

#include "TessalyRN/TessalyRNAppDelegate.h"
#include "TessalyRN/TessalyRNSceneDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/OpenURLOptionKeys.h"
#include "platform/uikit/SceneEvents.h"
#include "platform/uikit/SystemEvents.h"
#include "platform/uikit/UIKitNotifications.h"
#include "platform/uikit/Window.h"
#include "platform/vendors/QuickActionsAppDelegate.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::SceneConnectionRequest;
using platform::SceneEvents;
using platform::SceneSessionRole;
using platform::SystemEvents;
using Lines = std::vector<std::string>;

// This is the registry name for HostSceneDelegate. A connection request naming it gets the host's
// delegate instead of TessalyRNSceneDelegate.
constexpr const char* kHostSceneDelegateClass = "HostSceneDelegate";

// A host's own scene delegate: it shows a window of its own.
class HostSceneDelegate final : public platform::SceneDelegate {
public:
  // Makes its own 10×10 key window in the scene, so the takeover test can see that this window is
  // hidden but kept.
  void willConnect(const std::shared_ptr<platform::Scene>& scene, const platform::SceneSession&,
                   const platform::SceneConnectionOptions&) override {
    window = platform::Window::make({0, 0, 10, 10});
    window->setWindowScene(std::dynamic_pointer_cast<platform::WindowScene>(scene));
    window->makeKeyAndVisible();
  }
  // This text appears in the takeover log line, "scene connected with <HostSceneDelegate>: RN
  // takes it over".
  std::string description() const override { return "<HostSceneDelegate>"; }
  std::shared_ptr<platform::Window> window;
};

// A host that keeps its own application delegate.
class HostAppDelegate final : public platform::ApplicationDelegate {};

// Dereferences the parse result; only literal URLs that parse are passed in.
platform::URL url(const std::string& text) { return *platform::URL::parse(text); }

class SceneDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    // Registered before any test launches or connects, so connection requests and scene events can
    // reach the host class and the subscriber.
    platform::ClassRegistry::registerClass(kHostSceneDelegateClass,
                                           [] { return std::make_shared<HostSceneDelegate>(); });
    subscriber_ = std::make_shared<testing::RecordingSubscriber>("subscriber", trace_);
    platform::AppDelegateSubscriberRegistry::registerSubscriber(subscriber_);
  }

  // Launches the whole app through the framework's delegate, as the phone does.
  void launchApp() {
    // Installs the delegate by its runtime name, as the system would, then launches in the
    // foreground. Clearing the trace afterwards leaves only what scene connection causes.
    appDelegate_ = std::dynamic_pointer_cast<TessalyRNAppDelegate>(SystemEvents::installDelegate(kAppDelegateClassName));
    ASSERT_TRUE(appDelegate_);
    SystemEvents::launch(std::nullopt, platform::LaunchPlacement::Foreground);
    env_.settle();
    trace_.lines.clear();
  }

  std::shared_ptr<platform::WindowScene> connect(SceneConnectionRequest request = {}) {
    // Settling runs the main-queue work that connection queues, such as the takeover. The cast
    // yields null for a scene that is not a WindowScene.
    auto scene = std::dynamic_pointer_cast<platform::WindowScene>(SceneEvents::connect(request));
    env_.settle();
    return scene;
  }

  // Only what the scene delegate passed on, and the framework's lines.
  Lines routed() const {
    Lines out;
    for (const auto& line : trace_.lines) {
      // rfind(prefix, 0) == 0 is a starts-with test. Subscriber URL and activity calls, the scene
      // log lines and the probe's window lines pass; launch steps and other lines are dropped.
      if (line.rfind("subscriber.openURL", 0) == 0 || line.rfind("subscriber.continue", 0) == 0 ||
          line.rfind("log [TessalyRN] scene", 0) == 0 || line.rfind("window", 0) == 0) {
        out.push_back(line);
      }
    }
    return out;
  }

  platform::testing::TestEnvironment env_;
  testing::Trace trace_;
  // Declared after trace_ because members are built in declaration order and this one takes trace_
  // by reference.
  testing::PlatformTrace platformTrace_{trace_};
  std::shared_ptr<testing::RecordingSubscriber> subscriber_;
  std::shared_ptr<TessalyRNAppDelegate> appDelegate_;
};

TEST_F(SceneDelegateTest, aSceneWithAURLGetsTheWindowThenTheLineThenTheURLOnce) {
  launchApp();
  SceneConnectionRequest request;
  // One URL context, with source application, annotation {"k": 1} and open-in-place all set.
  request.options.urlContexts = {{url("tessaly://series/42"), {"com.example.mail", Json{{"k", 1}}, true}}};
  // Registered after the fixture's subscriber, the probe records where the launch window stands at
  // the moment the URL is passed on. Its line therefore comes after the subscriber's.
  struct WindowProbe : testing::RecordingSubscriber {
    WindowProbe(testing::Trace& t, std::shared_ptr<TessalyRNAppDelegate> d)
        : RecordingSubscriber("probe", t), trace(t), delegate(std::move(d)) {}
    bool openURL(platform::Application&, const platform::URL&, const platform::OpenURLOptions&) override {
      const auto& w = delegate->window();
      trace.add(std::string("window ") + (w->windowScene() ? "in scene" : "no scene") + (w->isKeyWindow() ? " key" : ""));
      return false;
    }
    testing::Trace& trace;
    std::shared_ptr<TessalyRNAppDelegate> delegate;
  };
  platform::AppDelegateSubscriberRegistry::registerSubscriber(std::make_shared<WindowProbe>(trace_, appDelegate_));

  auto scene = connect(request);

  ASSERT_TRUE(scene);
  // The log line comes first, then the URL, and the window is already in the scene and key when
  // the URL arrives. The options hold all three keys because each was given.
  EXPECT_EQ(routed(), (Lines{"log [TessalyRN] scene connected",
                             "subscriber.openURL tessaly://series/42 "
                             "{\"UIApplicationOpenURLOptionsAnnotationKey\":{\"k\":1},"
                             "\"UIApplicationOpenURLOptionsOpenInPlaceKey\":true,"
                             "\"UIApplicationOpenURLOptionsSourceApplicationKey\":\"com.example.mail\"}",
                             "window in scene key"}));
  auto delegate = std::dynamic_pointer_cast<TessalyRNSceneDelegate>(scene->delegate());
  ASSERT_TRUE(delegate);
  // The launch's React Native window is reused, not a new one.
  EXPECT_EQ(delegate->window(), appDelegate_->window());
  EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<platform::Window>>{appDelegate_->window()}));
  EXPECT_FALSE(appDelegate_->window()->isHidden());
  // Key-value access to "window" returns the same window.
  EXPECT_EQ(std::any_cast<std::shared_ptr<platform::Window>>(delegate->valueForKey("window")), delegate->window());
}

TEST_F(SceneDelegateTest, openURLOptionsHoldOpenInPlaceAlwaysAndTheRestWhenPresent) {
  struct Case {
    platform::URLContextOptions options;
    Json expected;
  };
  // Open-in-place is always present, and false when not set. Source application and annotation
  // appear only when given: {none, "note", false} gives {open-in-place: false, annotation:
  // "note"}.
  const Case cases[] = {
      {{std::nullopt, std::nullopt, false}, {{platform::kOpenURLOptionsOpenInPlaceKey, false}}},
      {{"com.example.mail", std::nullopt, true},
       {{platform::kOpenURLOptionsOpenInPlaceKey, true}, {platform::kOpenURLOptionsSourceApplicationKey, "com.example.mail"}}},
      {{std::nullopt, Json("note"), false},
       {{platform::kOpenURLOptionsOpenInPlaceKey, false}, {platform::kOpenURLOptionsAnnotationKey, "note"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.dump());
    EXPECT_EQ(TessalyRNSceneDelegate::openURLOptions(c.options), c.expected);
  }
}

TEST_F(SceneDelegateTest, linksAndActivitiesAtConnectionAndWhileRunningReachTheAppDelegate) {
  launchApp();
  SceneConnectionRequest request;
  // A web-browsing activity at connection is expected to be passed on with a restoration handler,
  // ahead of the URLs delivered later.
  request.options.userActivities = {{"NSUserActivityTypeBrowsingWeb", url("https://tessaly.example/s/1")}};
  auto scene = connect(request);
  // Two URL contexts delivered together become two openURL calls in order. Each carries only
  // open-in-place false, since no options were given.
  SceneEvents::openURLContexts(scene, {{url("tessaly://a"), {}}, {url("tessaly://b"), {}}});
  SceneEvents::continueUserActivity(scene, {"com.quorra.read", std::nullopt});
  EXPECT_EQ(routed(), (Lines{"log [TessalyRN] scene connected",
                             "subscriber.continueUserActivity NSUserActivityTypeBrowsingWeb handler",
                             "subscriber.openURL tessaly://a {\"UIApplicationOpenURLOptionsOpenInPlaceKey\":false}",
                             "subscriber.openURL tessaly://b {\"UIApplicationOpenURLOptionsOpenInPlaceKey\":false}",
                             "subscriber.continueUserActivity com.quorra.read handler"}));
}

TEST_F(SceneDelegateTest, aQuickActionLaunchReachesTheQuickActionsDelegateBeforeTheWindow) {
  launchApp();
  Lines seen;
  // Records whether the launch window was already in a scene when the connection's shortcut item
  // was handed over.
  auto launches = platform::QuickActionsAppDelegate::launches().addListener([&](const auto& item) {
    seen.push_back("launch " + (item ? item->type : "none") +
                   (appDelegate_->window()->windowScene() ? " after the window" : " before the window"));
  });
  auto actions = platform::QuickActionsAppDelegate::actions().addListener(
      [&](const platform::ShortcutItem& item) { seen.push_back("action " + item.type); });
  // While running, the chain's quick-actions subscriber (from the module provider) answers.

  SceneConnectionRequest request;
  request.options.shortcutItem = platform::ShortcutItem{"com.quorra.continue", "Continue", Json::object()};
  auto scene = connect(request);
  std::optional<bool> answer;
  // A shortcut while the app runs goes to the actions listener, and the completion receives true.
  SceneEvents::performShortcutAction(scene, {"com.quorra.search", "Search", Json::object()}, [&](bool handled) { answer = handled; });

  EXPECT_EQ(seen, (Lines{"launch com.quorra.continue before the window", "action com.quorra.search"}));
  EXPECT_EQ(answer, true);
}

TEST_F(SceneDelegateTest, aHostSceneDelegateIsTakenOverAndItsWindowsHidden) {
  launchApp();
  SceneConnectionRequest request;
  request.delegateClassName = kHostSceneDelegateClass;
  // Connects without connect(), so the host window can be checked before the main queue runs.
  auto scene = std::dynamic_pointer_cast<platform::WindowScene>(SceneEvents::connect(request));
  ASSERT_TRUE(scene);
  auto host = std::dynamic_pointer_cast<HostSceneDelegate>(scene->delegate());
  ASSERT_TRUE(host);
  auto hostWindow = host->window;
  EXPECT_TRUE(hostWindow->isKeyWindow());  // the takeover waits for the main queue

  env_.settle();

  // After settling, the delegate has been replaced and the log names the host delegate by its
  // description.
  EXPECT_EQ(routed(), (Lines{"log [TessalyRN] scene connected with <HostSceneDelegate>: RN takes it over"}));
  auto delegate = std::dynamic_pointer_cast<TessalyRNSceneDelegate>(scene->delegate());
  ASSERT_TRUE(delegate);
  EXPECT_EQ(delegate->window(), appDelegate_->window());
  EXPECT_TRUE(appDelegate_->window()->isKeyWindow());
  EXPECT_FALSE(appDelegate_->window()->isHidden());
  EXPECT_TRUE(hostWindow->isHidden());
  // Hidden, not removed.
  EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<platform::Window>>{hostWindow, appDelegate_->window()}));

  // A second notification for the scene changes nothing.
  trace_.lines.clear();
  // Posting will-connect again for the same scene must leave the delegate unchanged and log
  // nothing.
  platform::NotificationCenter::defaultCenter().post(platform::kSceneWillConnectNotification, scene.get());
  env_.settle();
  EXPECT_EQ(scene->delegate(), delegate);
  EXPECT_EQ(routed(), Lines{});
}

TEST_F(SceneDelegateTest, otherRolesAndOtherScenesAreLeftAlone) {
  launchApp();
  SceneConnectionRequest external;
  external.role = SceneSessionRole::WindowExternalDisplayNonInteractive;
  external.delegateClassName = kHostSceneDelegateClass;
  // An external non-interactive display whose request names the host delegate keeps that delegate.
  auto display = connect(external);
  EXPECT_TRUE(std::dynamic_pointer_cast<HostSceneDelegate>(display->delegate()));

  // A notification about something that is not a connected window scene.
  platform::NotificationCenter::defaultCenter().post(platform::kSceneWillConnectNotification, &external);
  // A plain scene naming TessalyRNSceneDelegate gets that delegate but no window. The launch
  // window stays outside every scene.
  SceneConnectionRequest plain;
  plain.kind = platform::SceneKind::Plain;
  plain.delegateClassName = kSceneDelegateClassName;
  auto plainScene = SceneEvents::connect(plain);
  env_.settle();
  EXPECT_EQ(routed(), Lines{});
  EXPECT_FALSE(std::dynamic_pointer_cast<TessalyRNSceneDelegate>(plainScene->delegate())->window());
  EXPECT_FALSE(appDelegate_->window()->windowScene());
}

TEST_F(SceneDelegateTest, anExternalDisplayThatNamesThisDelegateGetsTheWindowLikeAnyOther) {
  launchApp();
  auto app = connect();
  SceneConnectionRequest external;
  external.role = SceneSessionRole::WindowExternalDisplayNonInteractive;
  auto display = connect(external);  // the application delegate names TessalyRNSceneDelegate for every role
  // The one launch window moves to the display, leaving the application scene with no window. Each
  // connection logs once.
  EXPECT_EQ(appDelegate_->window()->windowScene(), display);
  EXPECT_TRUE(app->windows().empty());
  EXPECT_EQ(routed(), (Lines{"log [TessalyRN] scene connected", "log [TessalyRN] scene connected"}));
}

TEST_F(SceneDelegateTest, withAnotherAppDelegateLinksAreDroppedAndTheSceneGetsANewWindow) {
  // Another application delegate is set and TessalyRNAppDelegate never launches, so the takeover
  // observer is installed by hand.
  platform::Application::shared().setDelegate(std::make_shared<HostAppDelegate>());
  TessalyRNSceneDelegate::installTakeoverObserver();
  SceneConnectionRequest request;
  request.delegateClassName = kSceneDelegateClassName;
  request.options.urlContexts = {{url("tessaly://a"), {}}};
  request.options.userActivities = {{"com.quorra.read", std::nullopt}};
  auto scene = connect(request);
  SceneEvents::openURLContexts(scene, {{url("tessaly://b"), {}}});
  SceneEvents::continueUserActivity(scene, {"com.quorra.read", std::nullopt});
  std::optional<bool> answer;
  SceneEvents::performShortcutAction(scene, {"com.quorra.search", "Search", Json::object()}, [&](bool handled) { answer = handled; });

  // Only the connection log line appears, since URLs and activities are dropped both at connection
  // and while running. The shortcut completion receives false.
  EXPECT_EQ(routed(), (Lines{"log [TessalyRN] scene connected"}));
  EXPECT_EQ(answer, false);
  auto delegate = std::dynamic_pointer_cast<TessalyRNSceneDelegate>(scene->delegate());
  ASSERT_TRUE(delegate && delegate->window());
  EXPECT_TRUE(delegate->window()->isKeyWindow());
  EXPECT_FALSE(delegate->window()->isHidden());
  // With no launch window to reuse, the scene gets a new key window with no root view controller,
  // and that window is its only one.
  EXPECT_FALSE(delegate->window()->rootViewController());  // new and empty
  EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<platform::Window>>{delegate->window()}));
}

}  // namespace
}  // namespace tessaly

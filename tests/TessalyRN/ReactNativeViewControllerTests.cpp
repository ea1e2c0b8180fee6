/*
 * Exercises ReactNativeViewController inside a host's navigation stack. The fixture pushes
 * controllers onto a navigation controller whose view carries four extra recognisers, then posts
 * the pop-to-native and set-native-back-enabled notifications through the default notification
 * center. The handlers run on the posting thread and only queue work, so each test calls
 * env_.settle() to run the queued main-queue blocks before reading results. pops() and
 * enabledFlags() turn the recorded transitions and recogniser states into plain values to compare.
 * Further tests reach the controller through the runtime class registry, end the process on its
 * unsupported initialisers, and host it inside the SwiftUI view wrapper.
 */
#include <gtest/gtest.h>

#include "TessalyRN/ReactNativeHostManager.h"
#include "TessalyRN/ReactNativeView.h"
#include "TessalyRN/ReactNativeViewController.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/reactnative/RootView.h"
#include "platform/reactnative/RootViewFactory.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/swiftui/HostingController.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/NavigationController.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::NavigationController;
using platform::NotificationCenter;

// A host's navigation: a native root screen with the React Native screen
// pushed on top, and a few recognisers of the host's own on the
// navigation view beside the interactive pop recogniser.
class ScreensTest : public ::testing::Test {
protected:
  // Writes the bundle and initialises the host manager before any test pushes a controller. The
  // four recognisers go on the navigation view itself, which is where the set-back-enabled handler
  // is expected to look.
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    ReactNativeHostManager::shared().initialize();
    navigation_->view()->addGestureRecognizer(pan_);
    navigation_->view()->addGestureRecognizer(edge_);
    navigation_->view()->addGestureRecognizer(tap_);
    navigation_->view()->addGestureRecognizer(longPress_);
  }

  // Every pushed screen gets props {"id": 1} and no launch options, and is pushed animated. The
  // returned pointer is the test's own strong reference, beside the one the navigation stack
  // holds.
  std::shared_ptr<ReactNativeViewController> push(const std::string& module) {
    auto screen = std::make_shared<ReactNativeViewController>(module, Json{{"id", 1}}, std::nullopt);
    navigation_->pushViewController(screen, platform::Animated::Yes);
    return screen;
  }

  // Keeps only Pop transitions, in call order, as (module name, animated). A popped controller
  // that has since been released, or is not a ReactNativeViewController, shows as "gone". A single
  // animated pop of a "Reader" screen gives {{"Reader", true}}.
  std::vector<std::pair<std::string, bool>> pops() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& t : navigation_->transitions().calls()) {
      if (t.kind != platform::NavigationTransition::Kind::Pop) continue;
      auto screen = std::dynamic_pointer_cast<ReactNativeViewController>(t.controller.lock());
      out.emplace_back(screen ? screen->moduleName() : "gone", t.animated);
    }
    return out;
  }

  // The order is interactive pop, pan, screen-edge pan, tap, long press. After disabling, the
  // tests expect {false, false, false, true, true}, so only the first three are switched.
  std::vector<bool> enabledFlags() const {
    return {navigation_->interactivePopGestureRecognizer()->isEnabled(), pan_->isEnabled(), edge_->isEnabled(),
            tap_->isEnabled(), longPress_->isEnabled()};
  }

  platform::testing::TestEnvironment env_;
  // Each test gets a fresh stack whose native root stays at the bottom. A stack back to one
  // controller means every pushed screen was popped.
  std::shared_ptr<NavigationController> navigation_ =
      NavigationController::make(std::make_shared<platform::ViewController>());
  std::shared_ptr<platform::GestureRecognizer> pan_ = std::make_shared<platform::PanGestureRecognizer>();
  std::shared_ptr<platform::GestureRecognizer> edge_ = std::make_shared<platform::ScreenEdgePanGestureRecognizer>();
  std::shared_ptr<platform::GestureRecognizer> tap_ = std::make_shared<platform::TapGestureRecognizer>();
  std::shared_ptr<platform::GestureRecognizer> longPress_ = std::make_shared<platform::LongPressGestureRecognizer>();
};

TEST_F(ScreensTest, viewDidLoadShowsTheModulesRootViewWithItsProperties) {
  auto screen = push("Reader");
  auto root = std::dynamic_pointer_cast<platform::RootView>(screen->view());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->moduleName(), "Reader");
  EXPECT_EQ(root->initialProperties(), Json({{"id", 1}}));
  EXPECT_FALSE(root->launchOptions());
}

TEST_F(ScreensTest, popToNativeReadsAnimatedAndPopsLaterOnTheMainQueue) {
  struct Case {
    const char* name;
    Json userInfo;
    bool animated;
  };
  // Only a boolean true or the number 1 asks for an animated pop. The number 2, the string "true"
  // and a missing key all give a pop without animation.
  const Case cases[] = {
      {"no user info", Json::object(), false},
      {"true", {{"animated", true}}, true},
      {"false", {{"animated", false}}, false},
      {"number 1", {{"animated", 1}}, true},
      {"number 2 does not convert", {{"animated", 2}}, false},
      {"string does not convert", {{"animated", "true"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that pops() sees only the pop caused by this case's notification.
    navigation_->transitions().clear();
    auto screen = push("Reader");
    NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, c.userInfo);
    EXPECT_TRUE(pops().empty()) << "the handler only queues the pop";
    env_.settle();
    EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"Reader", c.animated}}));
  }
}

// The host and the brownfield messages post from any thread: the handlers
// run there and leave every step of navigation to the main queue.
TEST_F(ScreensTest, bothNotificationsMayComeFromAnotherThread) {
  // Both notifications are posted from a spawned task rather than the test thread. The recognisers
  // are switched and the screen popped only after settle().
  auto screen = push("Reader");
  platform::spawnTask([] {
    NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", false}});
    NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, {{"animated", true}});
  });
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"Reader", true}}));
}

TEST_F(ScreensTest, setNativeBackEnabledSwitchesOnlyPanRecognisersOfTheNavigationView) {
  auto screen = push("Reader");
  // A pan deeper in the tree is not the navigation view's own.
  auto nested = std::make_shared<platform::PanGestureRecognizer>();
  // The nested pan sits on the pushed screen's view, not on the navigation view. It must stay
  // enabled after the disabling post below.
  screen->view()->addGestureRecognizer(nested);

  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", "false"}});
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{true, true, true, true, true})) << "a string is ignored";

  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, Json::object());
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{true, true, true, true, true})) << "no value is ignored";

  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", false}});
  EXPECT_TRUE(navigation_->interactivePopGestureRecognizer()->isEnabled()) << "changed only from the main queue";
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{false, false, false, true, true}));
  EXPECT_TRUE(nested->isEnabled());

  // The number 1 counts as true, so every recogniser switched off above is switched back on.
  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", 1}});
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(ScreensTest, twoLiveScreensEachQueueTheirOwnPop) {
  // One screen in each of two navigation stacks (two tabs of the host).
  auto first = push("First");
  // A second stack has its own native root, holding "Second" pushed without animation.
  auto other = NavigationController::make(std::make_shared<platform::ViewController>());
  auto second = std::make_shared<ReactNativeViewController>("Second", std::nullopt, std::nullopt);
  other->pushViewController(second, platform::Animated::No);
  NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, {{"animated", true}});
  env_.settle();
  EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"First", true}}));
  // The other stack held its root plus "Second", so one pop leaves 1. pops() reads only
  // navigation_, so "Second" does not show up there.
  EXPECT_EQ(other->viewControllers().size(), 1u);
}

TEST_F(ScreensTest, twoScreensOnOneStackPopOnceSinceThePoppedOneIsOutsideItsBlock) {
  auto first = push("First");
  auto second = push("Second");
  // There is no user info, so the single pop is not animated.
  NotificationCenter::defaultCenter().post(kPopToNativeNotification);
  env_.settle();
  // First's block pops the top (Second); Second's block then finds no
  // navigation controller.
  EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"Second", false}}));
  EXPECT_EQ(navigation_->topViewController(), first);
}

TEST_F(ScreensTest, aControllerReleasedBeforeItsBlockRunsDoesNothing) {
  auto screen = std::make_shared<ReactNativeViewController>("Reader", std::nullopt, std::nullopt);
  // The screen is pushed by hand, not with push(), so that the local pointer below is the test's
  // only reference to it.
  navigation_->pushViewController(screen, platform::Animated::No);
  NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, {{"animated", true}});
  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", false}});
  // The host drops the screen before the main queue runs.
  navigation_ = NavigationController::make(std::make_shared<platform::ViewController>());
  std::weak_ptr<ReactNativeViewController> weak = screen;
  screen.reset();
  ASSERT_TRUE(weak.expired());
  env_.settle();
  EXPECT_TRUE(navigation_->transitions().calls().size() == 1u) << "only the new root's push";

  // Released screens are never told again.
  NotificationCenter::defaultCenter().post(kPopToNativeNotification);
  env_.settle();
  EXPECT_EQ(navigation_->transitions().calls().size(), 1u);
}

TEST_F(ScreensTest, aControllerOutsideANavigationControllerIgnoresBoth) {
  auto screen = std::make_shared<ReactNativeViewController>("Alone", std::nullopt, std::nullopt);
  // Forces the view to load although the controller is never pushed. The fixture's stack and
  // recognisers must stay untouched after both notifications settle.
  screen->view();
  NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, {{"animated", true}});
  NotificationCenter::defaultCenter().post(kSetNativeBackEnabledNotification, nullptr, {{"enabled", false}});
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_TRUE(pops().empty());
}

TEST_F(ScreensTest, aFailedLoadWritesTwoLinesKeepsThePlainViewAndStillObserves) {
  // Makes only the next root-view creation fail, with this reason; the reason appears in the first
  // logged line.
  platform::RootViewFactory::failNextView("no surface for Broken");
  auto screen = push("Broken");
  // The controller keeps a view that is not a RootView rather than having no view.
  EXPECT_FALSE(std::dynamic_pointer_cast<platform::RootView>(screen->view()));
  ASSERT_TRUE(screen->view());
  EXPECT_EQ(platform::LogSink::standardOutput().lines(),
            (std::vector<std::string>{"Error loading React Native view: no surface for Broken",
                                      "Please make sure ReactNativeHostManager.shared.initialize() has been called "
                                      "prior to using the view controller"}));
  // Even after the failed load the controller still handles pop-to-native. There is no user info,
  // so the pop is not animated.
  NotificationCenter::defaultCenter().post(kPopToNativeNotification);
  env_.settle();
  EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"Broken", false}}));
}

TEST_F(ScreensTest, theRuntimeSelectorMakesAController) {
  // Builds a controller through the registry by its runtime class name and initialiser selector.
  // The arguments go in selector order: module name, optional props, optional launch options. The
  // result is a std::any holding the shared pointer.
  auto made = platform::ClassRegistry::perform(
      kReactNativeViewControllerRuntimeName, "initWithModuleName:initialProps:launchOptions:",
      {std::string("Reader"), std::optional<Json>(Json{{"a", 1}}), std::optional<Json>()});
  ASSERT_TRUE(made);
  auto screen = std::any_cast<std::shared_ptr<ReactNativeViewController>>(*made);
  EXPECT_EQ(screen->moduleName(), "Reader");
  EXPECT_EQ(screen->initialProps(), Json({{"a", 1}}));
  EXPECT_FALSE(screen->launchOptions());
}

// A message by selector reaches a controller's handlers, as the
// notification center's would.
TEST_F(ScreensTest, runtimeMessagesByTheHandlersSelectorsReachAController) {
  auto screen = push("Reader");
  EXPECT_EQ(screen->runtimeClassName(), kReactNativeViewControllerRuntimeName);
  auto cls = platform::ClassRegistry::lookup(kReactNativeViewControllerRuntimeName);
  ASSERT_TRUE(cls);
  EXPECT_TRUE(cls->instancesRespondToSelector("popToNative:"));
  EXPECT_TRUE(cls->instancesRespondToSelector("setNativeBackEnabled:"));

  // Sending each selector with a Notification argument must have the same effect as a post: after
  // settling, the recognisers are switched and the screen pops with animation.
  EXPECT_TRUE(platform::ClassRegistry::send(
      screen, "setNativeBackEnabled:", {platform::Notification{kSetNativeBackEnabledNotification, nullptr, {{"enabled", false}}}}));
  EXPECT_TRUE(platform::ClassRegistry::send(
      screen, "popToNative:", {platform::Notification{kPopToNativeNotification, nullptr, {{"animated", true}}}}));
  env_.settle();
  EXPECT_EQ(enabledFlags(), (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(pops(), (std::vector<std::pair<std::string, bool>>{{"Reader", true}}));
}

TEST(ReactNativeViewControllerDeathTest, unsupportedInitialisersStopWithTheirMessages) {
  // Both unsupported initialisers end the process. The patterns escape parentheses because
  // EXPECT_DEATH reads its message as a regular expression. This is a plain TEST, so no fixture
  // setup runs first.
  EXPECT_DEATH(ReactNativeViewController{platform::Coder{}}, "init\\(coder:\\) has not been implemented");
  EXPECT_DEATH((ReactNativeViewController{std::nullopt, nullptr}),
               "Use of unimplemented initializer 'init\\(nibName:bundle:\\)' for class "
               "'TessalyRN.ReactNativeViewController'");
}

// The SwiftUI host presents a ReactNativeView inside the host's navigation.
TEST_F(ScreensTest, aReactNativeViewDismissesOnEveryPopToNativeAndItsControllerPops) {
  auto view = std::make_shared<ReactNativeView>("Reader", Json::object(), Json::object());
  int dismissals = 0;
  auto hosting = std::make_shared<platform::swiftui::HostingController>(view, [&] { ++dismissals; });
  navigation_->pushViewController(hosting, platform::Animated::No);
  // The hosting controller wraps a ReactNativeViewController built from the view, with the view's
  // empty props. That controller already sits inside navigation_.
  auto inner = std::dynamic_pointer_cast<ReactNativeViewController>(hosting->hostedController());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->initialProps(), Json::object());
  EXPECT_EQ(inner->navigationController(), navigation_);

  NotificationCenter::defaultCenter().post(kPopToNativeNotification, nullptr, {{"animated", true}});
  EXPECT_EQ(dismissals, 1) << "the view dismisses on the posting thread";
  // The dismissal happened at once, while the inner controller's pop of the hosting screen waited
  // for the main queue. Afterwards only the native root is left.
  env_.settle();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "the controller inside popped the hosting screen";

  // The view dismisses again although its screen is already off the stack, which makes 2.
  NotificationCenter::defaultCenter().post(kPopToNativeNotification);
  EXPECT_EQ(dismissals, 2);
  hosting.reset();
  NotificationCenter::defaultCenter().post(kPopToNativeNotification);
  EXPECT_EQ(dismissals, 2) << "a released host stops its receivers";
}

}  // namespace
}  // namespace tessaly

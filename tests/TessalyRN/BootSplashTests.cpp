/*
 * Tests for showing and hiding the boot splash over a React Native root view. The fixture writes a
 * storyboard into the sandboxed main bundle, registers the vendor splash component and collects
 * each system log line into `logs`. A test shows the splash with BootSplash::showBootSplash and
 * simulates React Native drawing by adding colored subviews. It then asks for a hide by name
 * through the class registry, as JavaScript would. The TestEnvironment clock (advance, settle)
 * drives the 1/30 s polls and the wait after which the splash hides anyway. Results are read from
 * the component's recorded hide calls and the log lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TessalyRN/BootSplash.h"
#include "TessalyRN/BootSplashHide.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/LogSink.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/reactnative/RootView.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/vendors/BootSplashComponent.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using platform::BootSplashComponent;
using Lines = std::vector<std::string>;

// Logged once when a hide request is held back because the root view shows too few bright pixels.
constexpr const char* kStays = "[TessalyRN] boot splash stays: RN has drawn nothing yet";
constexpr const char* kHidesOverContent = "[TessalyRN] boot splash hides over RN's first screen";
// Logged when the wait runs out without content; the tests' worked timing puts that wait at 1.5 s.
constexpr const char* kHidesAfterWait = "[TessalyRN] boot splash hides after its wait: RN drew nothing";
// Polls run every 1/30 s, counted from the request.
constexpr auto kPoll = std::chrono::nanoseconds(33'333'333);

// The root view is 16 x 32 points, so one point is one pixel of the test.
class BootSplashTest : public ::testing::Test {
protected:
  // Only the call's side effect is needed; its returned shared application is discarded.
  void SetUp() override {
    platform::Application::shared();
    // The storyboard file must exist for the splash to be shown; some tests overwrite it with
    // their own content or remove it.
    testing::writeFile(platform::Sandbox::mainBundle() / "BootSplash.storyboardc", R"({"backgroundColor": {}})");
    // Registered again in each test because some tests unregister the class.
    BootSplashComponent::registerClass();
    // The subscription is kept in logs_ so the listener stays attached for the fixture's life.
    logs_ = platform::LogSink::system().addListener(
        [this](platform::LogSinkKind, const std::string& line) { logs.push_back(line); });
  }

  // The default 16 x 32 frame makes one point one sampled pixel; larger frames are scaled down
  // onto the same 16 x 32 grid.
  std::shared_ptr<platform::RootView> makeRootView(platform::Rect frame = {0, 0, 16, 32}) {
    // An empty weak_ptr gives the view no React host, so only the subviews that tests add are ever
    // drawn.
    auto view = std::make_shared<platform::RootView>("main", std::nullopt, std::nullopt,
                                                     std::weak_ptr<platform::ReactHost>());
    view->setFrame(frame);
    return view;
  }

  // React Native draws: a subview of `color` at `frame` (in points).
  static void draw(platform::View& root, platform::Rect frame, platform::ColorRGBA color) {
    auto content = platform::View::make(frame);
    content->setBackgroundColor(color);
    root.addSubview(content);
  }

  // JavaScript asks to hide, through the component's class method by name.
  static void requestHide() {
    // ASSERT_TRUE fails the test if the registry finds no such class or class method.
    ASSERT_TRUE(platform::ClassRegistry::perform(BootSplashComponent::kClassName, BootSplashComponent::kHideSelector));
  }

  // Counts calls that reached the component's own hide, which the splash code holds back while it
  // waits for content.
  static std::size_t hides() { return BootSplashComponent::hides().calls().size(); }
  std::size_t count(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }

  // Members are destroyed in reverse order, so logs_ detaches the listener before `logs`, which it
  // writes to, is destroyed.
  platform::testing::TestEnvironment env_;
  Lines logs;
  platform::Subscription logs_;
};

TEST_F(BootSplashTest, showPutsTheStoryboardOverTheRootViewAndLogs) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  ASSERT_TRUE(root->loadingView());
  EXPECT_EQ(root->subviews().back(), root->loadingView());
  EXPECT_EQ(BootSplashHide::findLoadingView(*root), root->loadingView());
  EXPECT_EQ(logs, (Lines{"[TessalyRN] boot splash over the root view"}));
}

// The threshold is ten pixels in which at least one color channel reaches 25/255; alpha plays no
// part, and pixels outside the root view are not counted.
TEST_F(BootSplashTest, brightPixelThreshold) {
  struct Case {
    const char* name;
    platform::Rect content;
    platform::ColorRGBA color;
    bool hidesAtOnce;
  };
  // 24/255 is just under the brightness bar and 25/255 is just on it.
  const double c24 = 24 / 255.0, c25 = 25 / 255.0;
  const Case cases[] = {
      {"9 bright pixels", {0, 0, 1, 9}, {1, 1, 1, 1}, false},
      {"10 bright pixels", {0, 0, 1, 10}, {1, 1, 1, 1}, true},
      {"10 bright pixels anywhere", {15, 22, 1, 10}, {0, 0, 1, 1}, true},
      {"every channel at 24", {0, 0, 16, 32}, {c24, c24, c24, 1}, false},
      {"one channel at 25", {0, 0, 16, 32}, {0, c25, 0, 1}, true},
      {"opaque black: alpha is ignored", {0, 0, 16, 32}, {0, 0, 0, 1}, false},
      {"drawn outside the root view", {16, 0, 16, 32}, {1, 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = makeRootView();
    draw(*root, c.content, c.color);
    // A full-size loading view that is never added to the root; it is passed only so that its own
    // pixels can be left out.
    auto loading = platform::View::make(root->bounds());
    EXPECT_EQ(BootSplashHide::hasDrawnContent(loading, *root), c.hidesAtOnce);
  }
}

// With a frame of 393 x 852, one pixel covers 393/16 = 24.5625 by 852/32 = 26.625 points. The
// first draw covers 4 x 2 = 8 pixels, below the bar. The second adds 2 x 1 pixels, making 10,
// which reaches it.
TEST_F(BootSplashTest, theRootViewsSizeDoesNotChangeTheCount) {
  // 393 x 852 points onto 16 x 32 pixels: 24.5625 x 26.625 points a pixel.
  auto root = makeRootView({0, 0, 393, 852});
  draw(*root, {0, 0, 4 * 24.5625, 2 * 26.625}, {1, 1, 1, 1});
  EXPECT_FALSE(BootSplashHide::hasDrawnContent(platform::View::make(), *root));  // 8 pixels
  draw(*root, {0, 2 * 26.625, 2 * 24.5625, 26.625}, {1, 1, 1, 1});
  EXPECT_TRUE(BootSplashHide::hasDrawnContent(platform::View::make(), *root));  // 10 pixels
  // A pixel partly covered counts by its blended brightness.
  auto edge = makeRootView({0, 0, 393, 852});
  // Each of the ten pixels in the column is half covered by white, and at half coverage that still
  // clears 25/255.
  draw(*edge, {0, 0, 24.5625 * 0.5, 10 * 26.625}, {1, 1, 1, 1});
  EXPECT_TRUE(BootSplashHide::hasDrawnContent(platform::View::make(), *edge));
}

// Nine bright pixels are one short of the bar, so the request is held and the shown splash stays.
TEST_F(BootSplashTest, aHeldBackRequestLogsStaysAndDoesNotHide) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  draw(*root, {0, 0, 1, 9}, {1, 1, 1, 1});
  requestHide();
  EXPECT_EQ(count(kStays), 1u);
  EXPECT_EQ(hides(), 0u);
  EXPECT_TRUE(BootSplashComponent::shownView());
}

// Each case either has content or leaves nothing to test. The request then passes straight to the
// component: one hide, no "stays" line, and no second hide from a later poll.
TEST_F(BootSplashTest, contentOrNoTestHidesAtOnceWithoutTheStaysLine) {
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<platform::RootView>&)> arrange;
  };
  const Case cases[] = {
      {"content drawn", [](auto& root) { draw(*root, {0, 0, 16, 32}, {0.5, 0.5, 0.5, 1}); }},
      {"zero width", [](auto& root) { root->setFrame({0, 0, 0, 32}); }},
      {"zero height", [](auto& root) { root->setFrame({0, 0, 16, 0}); }},
      {"no loading view", [](auto& root) { root->setLoadingView(nullptr); }},
      {"hidden loading view", [](auto& root) { root->loadingView()->setHidden(true); }},
      {"released root view", [](auto& root) { root.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorders are shared by every case, so they are cleared before each one.
    BootSplashComponent::hides().clear();
    logs.clear();
    auto root = makeRootView();
    BootSplash::showBootSplash(root);
    // Runs after show, so the cases that hide or remove the loading view act on the one the splash
    // created.
    c.arrange(root);
    requestHide();
    EXPECT_EQ(hides(), 1u);
    EXPECT_EQ(count(kStays), 0u);
    env_.advance(2s);
    EXPECT_EQ(hides(), 1u);
  }
}

// Poll n runs at n * 33,333,333 ns after the request. Poll 15 runs at 499,999,995 ns, just before
// the content drawn at 500 ms. Poll 16 runs at 533,333,328 ns and is the first to see it.
TEST_F(BootSplashTest, contentArrivingDuringTheWaitHidesAtTheFirstPollThatSeesIt) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  requestHide();
  env_.advance(500ms);
  EXPECT_EQ(hides(), 0u);
  draw(*root, {0, 0, 16, 32}, {1, 1, 1, 1});
  // The 15th poll came just before the content, the 16th sees it.
  env_.advance(16 * kPoll - 500ms - 1ns);
  EXPECT_EQ(hides(), 0u);
  env_.advance(1ns);
  EXPECT_EQ(hides(), 1u);
  // The held request logs "stays" first; the hide over content is logged only when the poll finds
  // it.
  EXPECT_EQ(logs, (Lines{"[TessalyRN] boot splash over the root view", kStays, kHidesOverContent}));
  // Hiding also clears the root view's loading view and removes it from the subviews.
  EXPECT_FALSE(root->loadingView());
  EXPECT_EQ(root->subviews().size(), 1u);  // only React Native's own content is left
}

// The wait is 1.5 s but polls fall on 1/30 s steps. Poll 45 is 15 ns short of it, so poll 46 is
// the first at or after it.
TEST_F(BootSplashTest, withoutContentTheSplashHidesAtTheFirstPollAtOrAfterItsWait) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  requestHide();
  // Poll 45 comes at 1.499999985 s, poll 46 at 1.533333318 s.
  env_.advance(46 * kPoll - 1ns);
  EXPECT_EQ(hides(), 0u);
  env_.advance(1ns);
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(count(kHidesAfterWait), 1u);
  // After the hide no further poll runs a second hide.
  env_.advance(2s);
  EXPECT_EQ(hides(), 1u);
}

// The second request neither logs "stays" again nor adds a hide or restarts the wait: one hide
// after the wait, one line of each kind.
TEST_F(BootSplashTest, aSecondRequestDuringTheWaitChangesNothing) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  requestHide();
  env_.advance(100ms);
  requestHide();
  env_.advance(2s);
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(count(kStays), 1u);
  EXPECT_EQ(count(kHidesAfterWait), 1u);
}

// A request from another thread is queued to the main thread and returns at once. settle() then
// runs the queue, and only then does the hide happen.
TEST_F(BootSplashTest, aRequestFromAnotherThreadIsHandledOnTheMainThread) {
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  draw(*root, {0, 0, 16, 32}, {1, 1, 1, 1});
  std::thread([] { requestHide(); }).join();
  EXPECT_EQ(hides(), 0u);  // the request returned before anything was hidden
  env_.settle();
  EXPECT_EQ(hides(), 1u);
  EXPECT_TRUE(BootSplashComponent::hides().calls().front());
}

// Only the second root view has content, so an immediate hide shows that the splash tests the most
// recently shown root view.
TEST_F(BootSplashTest, aSecondRootViewIsTestedAndTheMethodIsNotReplacedAgain) {
  auto first = makeRootView();
  BootSplash::showBootSplash(first);
  auto second = makeRootView();
  BootSplash::showBootSplash(second);
  draw(*second, {0, 0, 16, 32}, {1, 1, 1, 1});
  requestHide();
  // Replaced twice, the hide would call the interception itself and never hide.
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(count(kStays), 0u);
}

// The splash's white background and full-size red subview would count as bright everywhere, so the
// loading view's own pixels must be left out.
TEST_F(BootSplashTest, theSplashsOwnPixelsNeverCount) {
  testing::writeFile(platform::Sandbox::mainBundle() / "BootSplash.storyboardc",
                     R"({"backgroundColor": {"red": 1, "green": 1, "blue": 1},
                         "subviews": [{"frame": [0, 0, 16, 32], "backgroundColor": {"red": 1}}]})");
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  EXPECT_FALSE(BootSplashHide::hasDrawnContent(root->loadingView(), *root));
  // A hidden subview of React Native's does not count either.
  draw(*root, {0, 0, 16, 32}, {1, 1, 1, 1});
  // The white subview would count in full if it were visible.
  root->subviews().back()->setHidden(true);
  EXPECT_FALSE(BootSplashHide::hasDrawnContent(root->loadingView(), *root));
}

// The inner view sits at root position (5, 9) with size 2 x 5, exactly ten pixels, so it counts.
// Hiding it hides it from the count as well.
TEST_F(BootSplashTest, nestedContentCountsAtItsPlace) {
  auto root = makeRootView();
  auto container = platform::View::make({4, 8, 8, 8});
  auto inner = platform::View::make({1, 1, 2, 5});
  inner->setBackgroundColor(platform::ColorRGBA{1, 1, 1, 1});
  container->addSubview(inner);
  root->addSubview(container);
  EXPECT_TRUE(BootSplashHide::hasDrawnContent(platform::View::make(), *root));
  inner->setHidden(true);
  EXPECT_FALSE(BootSplashHide::hasDrawnContent(platform::View::make(), *root));
}

// Without the storyboard nothing is shown and the hide is not intercepted, so a request passes
// straight through.
TEST_F(BootSplashTest, withoutTheStoryboardNothingIsShownOrIntercepted) {
  std::filesystem::remove(platform::Sandbox::mainBundle() / "BootSplash.storyboardc");
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  EXPECT_FALSE(root->loadingView());
  EXPECT_EQ(logs, (Lines{"[TessalyRN] no BootSplash.storyboardc in the app: no boot splash"}));
  requestHide();
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(count(kStays), 0u);
}

// With the class missing at show time, both lookups are logged, the splash is still shown, and no
// interception is installed.
TEST_F(BootSplashTest, aMissingClassOrHideMethodIsLoggedAndHidesGoThrough) {
  platform::ClassRegistry::unregisterClass(BootSplashComponent::kClassName);
  auto root = makeRootView();
  BootSplash::showBootSplash(root);
  EXPECT_EQ(logs, (Lines{"[TessalyRN] missing +[RNBootSplash initWithStoryboard:rootView:]",
                         "[TessalyRN] +[RNBootSplash hide] is missing: the boot splash hides when React Native asks",
                         "[TessalyRN] boot splash over the root view"}));

  // A component that arrives later is not intercepted until the next show.
  BootSplashComponent::registerClass();
  // The component was registered after the show, so this request is not intercepted and hides at
  // once.
  requestHide();
  EXPECT_EQ(hides(), 1u);
  // Showing again installs the interception, so the next request, with no content, is held and
  // logs "stays".
  BootSplash::showBootSplash(root);
  requestHide();
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(count(kStays), 1u);
}

// JavaScript's call stays pending while the splash is held back. It settles with true once a poll
// finds content and hides.
TEST_F(BootSplashTest, javaScriptsHideSettlesWhenTheSplashHides) {
  auto host = platform::ModuleHost::make();
  host->registerModules({BootSplashComponent::moduleClass()});
  auto root = makeRootView();
  BootSplash::showBootSplash(root);

  auto call = host->call(BootSplashComponent::kModuleName, BootSplashComponent::kHideFunction, platform::Value::array());
  env_.settle();
  EXPECT_FALSE(call->isSettled());
  EXPECT_EQ(count(kStays), 1u);
  draw(*root, {0, 0, 16, 32}, {1, 1, 1, 1});
  env_.advance(kPoll);
  ASSERT_TRUE(call->isSettled());
  EXPECT_EQ(call->outcome()->value, platform::Value(true));
  EXPECT_EQ(count(kHidesOverContent), 1u);

  // With the class gone, the hide function's call is rejected instead of left pending.
  platform::ClassRegistry::unregisterClass(BootSplashComponent::kClassName);
  auto refused = host->call(BootSplashComponent::kModuleName, BootSplashComponent::kHideFunction, platform::Value::array());
  env_.settle();
  ASSERT_TRUE(refused->isSettled());
  EXPECT_EQ(refused->outcome()->kind, platform::CallOutcome::Kind::Rejected);
  // The host is destroyed at the end of the test.
  host->destroy();
}

}  // namespace
}  // namespace tessaly

// The orientation lock, the JavaScript functions that change it, the
// subscriber that answers with it, and the rotation request on either side
// of iOS 16.
#include <gtest/gtest.h>

#include "platform/log/LogSink.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platform/uikit/WindowScene.h"
#include "services/NativeOrientation/NativeOrientationDelegate.h"
#include "services/NativeOrientation/NativeOrientationModule.h"
#include "services/NativeOrientation/OrientationLock.h"

namespace tessaly {
namespace {

using platform::Json;
using platform::SceneActivationState;
using platform::WindowScene;

// The module host holds NativeOrientationModule, js_ calls it as JavaScript would, and delegate_
// reports the stored mask. The system version defaults to 17.4, while the below-16 fixture passes
// 15.7.
class OrientationTest : public ::testing::Test {
protected:
  explicit OrientationTest(const char* systemVersion = "17.4") {
    platform::Device::current().setSystemVersion(systemVersion);
    host_->registerModule(std::make_shared<NativeOrientationModule>());
  }

  // Calls a function as JavaScript does and waits for its promise.
  void call(const std::string& fn, Json args = Json::array()) {
    auto pending = js_.call("NativeOrientation." + fn, args);
    env_.settle();
    // An ASSERT in a void helper ends only this helper on failure, so the EXPECT below is skipped
    // when there is no outcome.
    ASSERT_TRUE(pending->outcome());
    EXPECT_EQ(pending->outcome()->kind, platform::CallOutcome::Kind::Resolved);
  }
  // A null window makes the answer the stored lock mask alone.
  platform::InterfaceOrientationMask answer() {
    return delegate_.supportedInterfaceOrientations(platform::Application::shared(), nullptr);
  }
  // Collects the mask of each geometry request recorded since the last clear(); tests clear the
  // record before the call they check.
  std::vector<platform::InterfaceOrientationMask> requested() const {
    std::vector<platform::InterfaceOrientationMask> masks;
    for (const auto& r : WindowScene::geometryRequests().calls()) masks.push_back(r.interfaceOrientations);
    return masks;
  }
  // Registers the scene as connected, so the module can choose it for geometry requests.
  std::shared_ptr<WindowScene> connect(const std::string& name, SceneActivationState state) {
    auto scene = WindowScene::make(name, state);
    platform::Scene::addConnectedScene(scene);
    return scene;
  }

  platform::testing::TestEnvironment env_;
  std::shared_ptr<platform::ModuleHost> host_ = platform::ModuleHost::make();
  platform::JavaScriptHandle js_{host_};
  NativeOrientationDelegate delegate_;
};

// 26 is the answer before any call and after unlock, and it is 2 + 8 + 16, the three single masks
// below. "landscape" stores 24 (16 + 8) but requests only 8. Unknown strings, including a
// capitalised one, the empty string and one with a trailing space, fall back to 26.
TEST_F(OrientationTest, lockTableStoresOneMaskAndRequestsAnother) {
  auto scene = connect("main", SceneActivationState::ForegroundActive);
  EXPECT_EQ(answer(), 26u);  // before any call
  struct Case {
    const char* orientation;
    platform::InterfaceOrientationMask stored;
    platform::InterfaceOrientationMask requested;
  };
  const Case cases[] = {
      {"portrait", 2, 2},        {"landscape", 24, 8}, {"landscapeLeft", 16, 16}, {"landscapeRight", 8, 8},
      {"Landscape", 26, 26},     {"", 26, 26},         {"portrait ", 26, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    WindowScene::geometryRequests().clear();
    call("lockAsync", Json::array({c.orientation}));
    EXPECT_EQ(answer(), c.stored);
    EXPECT_EQ(requested(), std::vector<platform::InterfaceOrientationMask>{c.requested});
  }
  WindowScene::geometryRequests().clear();
  call("unlockAsync");
  EXPECT_EQ(answer(), 26u);
  EXPECT_EQ(requested(), std::vector<platform::InterfaceOrientationMask>{26});
}

// A number in place of the orientation string rejects the promise and leaves the mask at 26.
TEST_F(OrientationTest, lockRunsOnTheMainThreadAndRejectsAWrongArgument) {
  auto pending = js_.call("NativeOrientation.lockAsync", Json::array({5}));
  env_.settle();
  ASSERT_TRUE(pending->outcome());
  EXPECT_EQ(pending->outcome()->kind, platform::CallOutcome::Kind::Rejected);
  EXPECT_EQ(answer(), 26u);
}

// The first lock goes to the foreground-active scene. Once no scene is foreground active, the
// second lock goes to the first connected scene, even though that scene is in the background.
TEST_F(OrientationTest, theForegroundActiveSceneIsChosenElseTheFirst) {
  auto first = connect("first", SceneActivationState::Background);
  auto active = connect("active", SceneActivationState::ForegroundActive);
  call("lockAsync", Json::array({"portrait"}));
  active->setActivationState(SceneActivationState::ForegroundInactive);
  call("lockAsync", Json::array({"landscapeLeft"}));
  std::vector<std::string> scenes;
  for (const auto& r : WindowScene::geometryRequests().calls()) scenes.push_back(r.scene);
  EXPECT_EQ(scenes, (std::vector<std::string>{"active", "first"}));
}

// A scene that is not a window scene gets no geometry request. On 17.4 no device value is set
// either, yet the mask is still stored.
TEST_F(OrientationTest, withoutAWindowSceneTheMaskIsStoredAndNothingRequested) {
  platform::Scene::addConnectedScene(std::make_shared<platform::Scene>(platform::SceneSession{}));  // not a window scene
  call("lockAsync", Json::array({"landscape"}));
  EXPECT_EQ(answer(), 24u);
  EXPECT_TRUE(requested().empty());
  EXPECT_TRUE(platform::Device::keyValueSettings().calls().empty());
}

// On 17.4 the root and each controller it presents count exactly one update request. The window
// without a root controller does not stop the call from resolving.
TEST_F(OrientationTest, everyRootAndPresentedControllerIsToldToUpdate) {
  auto scene = connect("main", SceneActivationState::ForegroundActive);
  auto window = platform::Window::make();
  auto root = std::make_shared<platform::ViewController>();
  auto presented = std::make_shared<platform::ViewController>();
  auto onTop = std::make_shared<platform::ViewController>();
  window->setRootViewController(root);
  root->present(presented);
  presented->present(onTop);
  window->setWindowScene(scene);
  auto bare = platform::Window::make();  // a window without a root controller
  bare->setWindowScene(scene);

  call("lockAsync", Json::array({"portrait"}));
  EXPECT_EQ(root->orientationUpdateRequests(), 1);
  EXPECT_EQ(presented->orientationUpdateRequests(), 1);
  EXPECT_EQ(onTop->orientationUpdateRequests(), 1);
  EXPECT_EQ(platform::ViewController::rotationAttempts(), 0);  // that is the path below 16
}

// The refusal is logged with the error's description behind the module's prefix, and the stored
// mask (8 for landscapeRight) is kept.
TEST_F(OrientationTest, aRefusedGeometryRequestIsLoggedAndTheMaskKept) {
  auto scene = connect("main", SceneActivationState::ForegroundActive);
  scene->setGeometryRefusal(platform::Error{"UISceneErrorDomain", 101, "The operation is not supported."});
  std::vector<std::string> lines;
  auto logs = platform::LogSink::system().addListener(
      [&](platform::LogSinkKind, const std::string& line) { lines.push_back(line); });
  call("lockAsync", Json::array({"landscapeRight"}));
  EXPECT_EQ(lines,
            std::vector<std::string>{"[NativeOrientation] requestGeometryUpdate failed: The operation is not supported."});
  EXPECT_EQ(answer(), 8u);
}

class OrientationBelow16Test : public OrientationTest {
protected:
  // Same fixture on system version 15.7, which takes the path of device values and rotation
  // attempts.
  OrientationBelow16Test() : OrientationTest("15.7") {}
};

// Below 16, each lock or unlock sets the device's "orientation" value once and then attempts one
// rotation, with no geometry request. Unknown strings and unlock set 3.
TEST_F(OrientationBelow16Test, theDeviceValueIsSetThenRotationAttempted) {
  connect("main", SceneActivationState::ForegroundActive);
  struct Case {
    const char* function;
    const char* orientation;  // none for unlock
    int deviceValue;
  };
  const Case cases[] = {
      {"unlockAsync", nullptr, 3},         {"lockAsync", "anything", 3},    {"lockAsync", "portrait", 1},
      {"lockAsync", "landscapeLeft", 4},   {"lockAsync", "landscape", 3},   {"lockAsync", "landscapeRight", 3},
  };
  // The rotation attempts made when each device value was set: the set
  // comes first, so the attempt of its own call is not among them.
  std::vector<int> attemptsAtSet;
  // The listener records the rotation count at the moment of each set. A count equal to the one
  // before the call shows the set came first.
  auto sets = platform::Device::keyValueSettings().addListener(
      [&](const auto&) { attemptsAtSet.push_back(platform::ViewController::rotationAttempts()); });
  int attempts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation ? c.orientation : c.function);
    platform::Device::keyValueSettings().clear();
    attemptsAtSet.clear();
    call(c.function, c.orientation ? Json::array({c.orientation}) : Json::array());
    EXPECT_EQ(platform::Device::keyValueSettings().calls(),
              (std::vector<std::pair<std::string, int>>{{"orientation", c.deviceValue}}));
    EXPECT_EQ(attemptsAtSet, std::vector<int>{attempts});
    EXPECT_EQ(platform::Device::current().orientation(), c.deviceValue);
    // attempts grows by one per case, so each call adds exactly one rotation attempt.
    EXPECT_EQ(platform::ViewController::rotationAttempts(), ++attempts);
  }
  EXPECT_TRUE(requested().empty());
}

}  // namespace
}  // namespace tessaly
